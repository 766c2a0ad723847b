# morvane_hardening: what a distribution builds its programs with, for the two installed
# programs and everything they are made of. Linked through morvane_options.
#   - position-independent executables, so that ASLR moves the program itself too;
#   - a stack protector on every function with a local array or an address taken;
#   - _FORTIFY_SOURCE=2: bounds-checked string and memory functions. It needs the
#     optimiser (glibc warns without it, and -Werror makes that fatal), so Debug builds,
#     the test and asan presets among them, go without; it would also hide calls from
#     AddressSanitizer's interceptors, so a MORVANE_SANITIZE build goes without at any
#     level;
#   - full RELRO: relocations resolved at start-up and their table made read-only.
# These are ELF terms; the MinGW linker takes none of them (it makes a relocatable,
# DEP-compatible .exe by itself), so a Windows build goes without.
option(MORVANE_HARDENING "Build PIE, with a stack protector, _FORTIFY_SOURCE=2 when optimised and full RELRO" ON)

add_library(morvane_hardening INTERFACE)
if(MORVANE_HARDENING AND NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES CXX)
    set_property(TARGET morvane_hardening PROPERTY INTERFACE_POSITION_INDEPENDENT_CODE ON)

    set(fortify "$<AND:$<CONFIG:Release,RelWithDebInfo,MinSizeRel>,$<NOT:$<BOOL:${MORVANE_SANITIZE}>>>")
    target_compile_options(morvane_hardening INTERFACE
        -fstack-protector-strong
        # -U first: a toolchain that defines its own level by default must not warn.
        "$<${fortify}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    target_link_options(morvane_hardening INTERFACE "LINKER:-z,relro,-z,now")
endif()
