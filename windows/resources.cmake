# Each Windows program's version resource and manifest: file and product
# version from the project's, its description, the Windows versions it is
# made for, and long paths. Included by the top CMakeLists.txt on Windows.
enable_language(RC)

set(version4 "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
string(REPLACE "." "," version_commas "${version4}")
set(version "${PROJECT_VERSION}")
set(year "${OPERNAM_COPYRIGHT_YEAR}")

# windows_resources(PROGRAM DESCRIPTION): gives PROGRAM.exe its resources.
function(windows_resources program description)
  set(manifest "${CMAKE_BINARY_DIR}/windows/${program}.manifest")
  configure_file(${PROJECT_SOURCE_DIR}/windows/program.manifest.in ${manifest} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/windows/program.rc.in ${CMAKE_BINARY_DIR}/windows/${program}.rc @ONLY)
  target_sources(${program} PRIVATE ${CMAKE_BINARY_DIR}/windows/${program}.rc)
  set_source_files_properties(${CMAKE_BINARY_DIR}/windows/${program}.rc PROPERTIES OBJECT_DEPENDS ${manifest})
endfunction()

windows_resources(callord "Sorts the operator record file OPERNAM.DAT by last-connection date")
windows_resources(weedout "Drops stale operators from OPERNAM.ASC")
windows_resources(dedupe "Removes repeated lines from NEWOPER.STD")
windows_resources(opdump "Shows operator record files one line per record")
