if(TORVANE_ASAN AND TORVANE_TSAN)
  message(FATAL_ERROR "TORVANE_ASAN and TORVANE_TSAN cannot be combined")
endif()
# Sanitizer builds are for the test command: -O1 is the level the sanitizers
# are made for, and line tables (-g1) are all their reports need; both come
# after the build type's flags, so they win, and cut the build by about a third.
if(TORVANE_ASAN OR TORVANE_TSAN)
  add_compile_options(-O1 -g1)
endif()
if(TORVANE_ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TORVANE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
