# The build contract's one configurable part: -z now is off unless asked for.
target_compile_definitions(build_contract_test PRIVATE
  "VELL_EXPECT_BIND_NOW=$<BOOL:${VELL_BIND_NOW}>")
