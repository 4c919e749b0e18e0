# The desktop over SDL2: what each layer's sdl/ folder, and the code that
# stands on it, links from the system.
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)

set(VELLUMINE_SYSTEM_LIBS_base Threads::Threads m)
set(VELLUMINE_SYSTEM_LIBS_platform PkgConfig::SDL2)
set(VELLUMINE_SYSTEM_LIBS_vfs ZLIB::ZLIB) # the pack's inflate
set(VELLUMINE_SYSTEM_LIBS_sound PkgConfig::SDL2 PkgConfig::OPENMPT)
