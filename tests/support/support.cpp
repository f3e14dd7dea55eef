// Test support library anchor: keeps the library non-empty.
namespace drvtest { int support_anchor = 0; }
