# Turns the resource script into a C++ source file holding its text.
file(READ "${IN}" content HEX)
string(LENGTH "${content}" len)
math(EXPR n "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
file(WRITE "${OUT}" "// Generated from res/zavrikon.rc: do not edit.\n#include <cstddef>\nnamespace plat {\nextern const unsigned char kResourceScript[] = {${bytes} 0x00};\nextern const size_t kResourceScriptSize = ${n};\n}\n")
