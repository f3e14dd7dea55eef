#pragma once
// Operator codes, attribute ids and enumerated values of the PCL XL protocol that the driver writes, from
// the one list in xlnames.def.
#include <cstdint>
#include <type_traits>

// High 16 bits of every vendor-unique extension code (VUExtension) the driver writes; the low 16 bits
// are the function code.
inline constexpr uint32_t XLVendorPrefix = 0x5158;

constexpr uint32_t XLVendorUniqueCode(uint16_t function) {
  return (XLVendorPrefix << 16) | function;
}

enum class XLOp : uint8_t {
#define XL_OPERATOR(name, code) name = code,
#include "pclxl/xlnames.def"
};

enum class XLAttr : uint8_t {
#define XL_ATTRIBUTE(name, code) name = code,
#include "pclxl/xlnames.def"
};

// One enum per enumeration of the list: XLColorSpace, XLClipMode, XLCompressMode, ...
#define XL_ENUM_BEGIN(type) enum class XL##type : uint8_t {
#define XL_ENUM_VALUE(type, name, value) name = value,
#define XL_ENUM_END(type) };
#include "pclxl/xlnames.def"

// The enumerations of the list: written as ubyte values.
template <typename E>
concept XLEnumeration = std::is_enum_v<E> && sizeof(E) == 1 && !std::is_same_v<E, XLOp> &&
                        !std::is_same_v<E, XLAttr>;

constexpr uint8_t XLCode(XLOp op) { return static_cast<uint8_t>(op); }
constexpr uint8_t XLCode(XLAttr id) { return static_cast<uint8_t>(id); }
template <XLEnumeration E>
constexpr uint8_t XLCode(E value) {
  return static_cast<uint8_t>(value);
}
