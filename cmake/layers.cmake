# The layers of the driver, lowest first: the platform (winplat, in platform/), then the folders of lib/.
# A file includes headers of its own layer and of lower ones only; lib/ builds one library per folder in
# this order, each linked only with the ones below it. lib/classes.cpp and lib/version.cpp (the lists of
# every class) sit above all of them, and so do the driver libraries and the tools.
set(DRV_LAYERS winplat core graphics runtime printer fonts filters pclxl pdl)

# The folder of a layer's sources, relative to the source root.
function(drv_layer_folder layer out)
  if(layer STREQUAL "winplat")
    set(${out} platform PARENT_SCOPE)
  else()
    set(${out} lib/${layer} PARENT_SCOPE)
  endif()
endfunction()
