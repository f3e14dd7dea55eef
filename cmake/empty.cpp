// Nothing: the libraries that check that a layer of lib/ links with the layers below it alone.
