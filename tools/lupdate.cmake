# Brings one .ts file in step with the sources without touching it when nothing changed: lupdate
# rewrites every file it is given, and a new date on the .ts would rebuild the program each time.
#   cmake -DLUPDATE=... -DTS_FILE=... -DWORK_DIR=... -DSOURCES=a.cpp|b.cpp -P lupdate.cmake
string(REPLACE "|" ";" SOURCES "${SOURCES}")
get_filename_component(name ${TS_FILE} NAME)
set(work ${WORK_DIR}/${name})
file(MAKE_DIRECTORY ${WORK_DIR})
file(COPY_FILE ${TS_FILE} ${work})
execute_process(COMMAND ${LUPDATE} -locations none -no-obsolete -silent ${SOURCES} -ts ${work}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "lupdate failed on ${TS_FILE}")
endif()
file(COPY_FILE ${work} ${TS_FILE} ONLY_IF_DIFFERENT)
