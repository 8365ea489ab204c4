#!/bin/sh
# Compiler and linker launcher for the module: runs the -win32 thread-model sibling of the -posix compiler that
# CMake was given. The module starts no thread; the -posix runtime's static winpthreads would bring imports that
# Windows XP lacks (GetTickCount64) and a TLS callback into the DLL.
compiler=$1
shift
case "$compiler" in
*-posix) exec "${compiler%-posix}-win32" "$@" ;;
*) exec "$compiler" "$@" ;;
esac
