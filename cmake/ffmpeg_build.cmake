# Writes OUTPUT, the header that names a build for the FFmpeg module's check: the version, the
# compiler and a digest of the headers whose types cross between the executable and the module
# (host/core/, host/session/, host/video/, platform/), so that a module left from another build
# is refused rather than run with other layouts. Rewritten only when the name changes, so
# nothing rebuilds for nothing. cmake -DSOURCE=DIR -DOUTPUT=FILE -DNAME="VERSION COMPILER" -P ffmpeg_build.cmake
file(GLOB headers RELATIVE ${SOURCE} ${SOURCE}/host/core/*.h ${SOURCE}/host/session/*.h
     ${SOURCE}/host/video/*.h)
file(GLOB_RECURSE platform_headers RELATIVE ${SOURCE} ${SOURCE}/platform/*.h)
list(APPEND headers ${platform_headers})
list(SORT headers)
set(digests "")
foreach(header ${headers})
  file(SHA256 ${SOURCE}/${header} digest)
  string(APPEND digests "${header} ${digest}\n")
endforeach()
string(SHA256 digest "${digests}")
string(SUBSTRING ${digest} 0 16 digest)
set(text "#pragma once\n#define BOUNCE_FFMPEG_BUILD \"bounce ${NAME} ${digest}\"\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${text}")
