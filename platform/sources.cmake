# The platform layer's sources, named one by one so that a file that goes
# missing fails the build. Included by the top CMakeLists.txt and by the
# fuzzer's own build (tests/gdi/fuzz/clang).

# The layer without Qt: window core, GDI, WGL on EGL, drops, dialogs, runtime.
set(LUMETTE_PLATFORM_SOURCES)
foreach(file
    window/backend.cpp window/classes.cpp window/defproc.cpp window/handles.cpp window/keyboard.cpp window/mdi.cpp
    window/menus.cpp window/messages.cpp window/modal.cpp window/null_backend.cpp window/paint.cpp
    window/pixels.cpp window/placement.cpp window/reset.cpp window/state.cpp window/window_list.cpp window/windows.cpp
    gdi/bitmap.cpp gdi/bmp_decode.cpp
    gl/egl.cpp gl/pixel_format.cpp gl/wgl.cpp
    shellapi/drop.cpp
    dialogs/open_file.cpp
    runtime/descriptors.cpp runtime/filename.cpp runtime/heap.cpp runtime/wstring.cpp)
  list(APPEND LUMETTE_PLATFORM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${file})
endforeach()

# The Qt desktop backend (main() apart).
set(LUMETTE_QT_SOURCES)
foreach(file
    accessible.cpp app_icon.cpp desktop_backend.cpp drop_target.cpp file_dialog.cpp keys.cpp mdi_scroll.cpp menus.cpp
    session.cpp state.cpp widgets.cpp window_list.cpp x11_selection.cpp)
  list(APPEND LUMETTE_QT_SOURCES ${CMAKE_CURRENT_LIST_DIR}/qt/${file})
endforeach()
