# Run by CPack on the installed files before it packs them: what Debian's own
# tools do to a package's files, and what makes two builds of one commit pack
# the same bytes.
#
# - The compiler's notes (.comment, .note) go, as dh_strip takes them off.
# - Modes are 0755 for folders and programs, 0644 for the rest, whatever the
#   umask of the checkout and of the build.
# - Every file and folder carries the time of SOURCE_DATE_EPOCH, where it is
#   set, rather than the moment of the build.
set(root ${CPACK_TEMPORARY_DIRECTORY})

file(GLOB_RECURSE programs LIST_DIRECTORIES false
     ${root}/usr/bin/* ${root}/usr/libexec/*)
foreach(program IN LISTS programs)
    execute_process(
        COMMAND ${CPACK_SYSCFG_STRIP} --remove-section=.comment --remove-section=.note ${program}
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()

execute_process(COMMAND find ${root} -type d -exec chmod 0755 {} +
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND find ${root} -type f -perm /0111 -exec chmod 0755 {} +
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND find ${root} -type f ! -perm /0111 -exec chmod 0644 {} +
                COMMAND_ERROR_IS_FATAL ANY)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(
        COMMAND find ${root} -exec touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} {} +
        COMMAND_ERROR_IS_FATAL ANY)
endif()
