# Run by CPack on the tree the install rules staged, before it is packed: what
# Debian asks of a package beyond the installed files. Manual pages are kept
# compressed, and a package says who holds its copyright and what changed in
# it, in share/doc/<package>.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(searchable ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)

# Without the file's name and time in the header, which would make the same
# files a different package at every build.
function(compress file)
  execute_process(COMMAND gzip -9nf -- "${file}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

file(GLOB_RECURSE pages LIST_DIRECTORIES false "${root}/share/man/*")
list(FILTER pages EXCLUDE REGEX "\\.gz$")
foreach(page IN LISTS pages)
  compress("${page}")
endforeach()

file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CMAKE_CURRENT_LIST_DIR}/debian-copyright" "${doc}/copyright")

# One entry, for the version packaged; SOURCE_DATE_EPOCH, when set, gives its date.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog"
     "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
     "  * Release ${CPACK_PACKAGE_VERSION}.\n\n -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
compress("${doc}/changelog")
# Whatever the umask of the one who builds it.
file(CHMOD "${root}/share/doc" "${doc}" PERMISSIONS ${searchable})
file(CHMOD "${doc}/copyright" "${doc}/changelog.gz" PERMISSIONS ${readable})
