# add_product_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [DB] [GUI] [TIMEOUT <s>])
#
# Every test program runs through tests/support/testenv.sh, which gives it its own
# HOME, XDG folders (Documents, config, runtime) and, with DB, its own store and
# second databases copied from the templates that ./run.sh test loads once per run.
function(add_product_test)
  cmake_parse_arguments(T "DB;GUI" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS} test_support)
  set(flags)
  if(T_DB)
    list(APPEND flags --db)
  endif()
  if(T_GUI)
    list(APPEND flags --gui)
  endif()
  add_test(NAME ${T_NAME}
           COMMAND ${PROJECT_SOURCE_DIR}/tests/support/testenv.sh ${flags} --name ${T_NAME}
                   -- $<TARGET_FILE:${T_NAME}>)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_DB)
    set_tests_properties(${T_NAME} PROPERTIES LABELS db)
  endif()
endfunction()

# add_sql_test(NAME <name> FILE <file.sql>): a SQL script run by psql against a fresh
# copy of the store database; any error (an ASSERT or a RAISE) fails the test.
function(add_sql_test)
  cmake_parse_arguments(T "" "NAME;FILE" "" ${ARGN})
  add_test(NAME ${T_NAME}
           COMMAND ${PROJECT_SOURCE_DIR}/tests/support/testenv.sh --db --name ${T_NAME}
                   -- ${PROJECT_SOURCE_DIR}/tests/support/run-sql-test.sh ${T_FILE})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 120 LABELS db)
endfunction()
