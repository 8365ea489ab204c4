# Prints the size of FILE in bytes: cmake -DFILE=path -P PrintSize.cmake
file(SIZE "${FILE}" size)
get_filename_component(name "${FILE}" NAME)
message("${name}: ${size} bytes")
