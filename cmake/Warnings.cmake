add_compile_options(-Wall -Wextra -Wpedantic)
if(TORVANE_WERROR)
  add_compile_options(-Werror)
endif()
