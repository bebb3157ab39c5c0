# Writes vormel.1 with help2man from the built program's --help, then its
# gzip -9n copy. Run by the build: cmake -DHELP2MAN=... -DPROGRAM=... -DINCLUDE=...
# -DVERSION=... -DOUTPUT=... [-DSOURCE_DATE_EPOCH=...] -P manual_page.cmake
if(SOURCE_DATE_EPOCH)
    # The page's date is the commit's, so that a rebuild gives the same page.
    set(ENV{SOURCE_DATE_EPOCH} ${SOURCE_DATE_EPOCH})
endif()
execute_process(
    COMMAND ${HELP2MAN} --no-info --section=1 --version-string=${VERSION}
            "--name=check Standard MIDI Files for the RQ extended-MIDI sound set"
            --include=${INCLUDE} --output=${OUTPUT}.new ${PROGRAM}
    RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "help2man failed on ${PROGRAM}")
endif()
file(READ ${OUTPUT}.new page)
file(REMOVE ${OUTPUT}.new)
# help2man knows no exit status heading: the one of --help becomes the
# page's section.
string(REPLACE ".SS \"Exit status:\"" ".SH \"EXIT STATUS\"" page "${page}")
if(NOT page MATCHES "\n\\.SH \"EXIT STATUS\"\n")
    message(FATAL_ERROR "vormel --help has no \"Exit status:\" heading for the manual page")
endif()
file(WRITE ${OUTPUT} "${page}")
execute_process(COMMAND gzip -9nc ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "gzip failed on ${OUTPUT}")
endif()
