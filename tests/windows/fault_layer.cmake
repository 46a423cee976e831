# Test-only: included after project() (CMAKE_PROJECT_INCLUDE) in a Windows
# tree of its own, it links the fault layer into every program there and
# points their imports of the Win32 file calls at it. The shipped programs
# (make windows) carry none of it.
# Another program holding a file open in a given share mode, without the
# fault layer.
add_executable(share_holder ${CMAKE_CURRENT_LIST_DIR}/share_holder.cc)
set_target_properties(share_holder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

set(fault_layer_calls CreateFileW ReadFile WriteFile FlushFileBuffers SetEndOfFile MoveFileExW ReplaceFileW
    CreateHardLinkW DeleteFileW CloseHandle CreateMutexW GetFileInformationByHandle GetFileInformationByHandleEx)
add_library(win32_fault_layer OBJECT ${CMAKE_CURRENT_LIST_DIR}/fault_layer.cc)
foreach(call IN LISTS fault_layer_calls)
  add_link_options(-Wl,--wrap=__imp_${call})
endforeach()
link_libraries(win32_fault_layer)
