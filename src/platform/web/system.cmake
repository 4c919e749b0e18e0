# The browser page (emscripten): its folders call the page through
# emscripten's own headers and need no library. The pack device's <zlib.h> is
# ours (src/vfs/web), over stb_image's inflater.
set(VELLUMINE_SYSTEM_INCLUDES_vfs ${src}/vfs/web ${EMSCRIPTEN_ROOT_PATH}/third_party)
