# Removes every coverage count under DIR.
file(GLOB_RECURSE counts "${DIR}/*.gcda")
if(counts)
  file(REMOVE ${counts})
endif()
