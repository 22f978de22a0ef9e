# The binding that this build asks the linker for: -z now when VELL_BIND_NOW
# is on (the project's link options come last), or else when the flags from
# the environment say so (LDFLAGS from dpkg-buildflags with hardening=+all
# carry -Wl,-z,now); of several -z now and -z lazy, the last one counts.
set(bind_now_expected OFF)
string(REGEX MATCHALL "-z[, ]?(now|lazy)" binding_requests "${CMAKE_C_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
if(binding_requests)
  list(GET binding_requests -1 last_request)
  if(last_request MATCHES "now$")
    set(bind_now_expected ON)
  endif()
endif()
if(VELL_BIND_NOW)
  set(bind_now_expected ON)
endif()
# An unoptimised build (a packager's noopt) cannot have fortified calls.
target_compile_definitions(build_contract_test PRIVATE
  "VELL_EXPECT_BIND_NOW=$<BOOL:${bind_now_expected}>"
  "VELL_EXPECT_FORTIFIED=$<BOOL:${VELL_FORTIFIED}>")
