# Writes the site's service worker with the list of the site's files and a build name made from
# their contents: cmake -DSITE=DIR -DFILES=a,b,c -DTEMPLATE=FILE -P stamp_service_worker.cmake
string(REPLACE "," ";" FILES "${FILES}")
set(digests "")
set(quoted "'./'")
foreach(file ${FILES})
  file(SHA256 "${SITE}/${file}" digest)
  string(APPEND digests "${file} ${digest}\n")
  string(APPEND quoted ", '${file}'")
endforeach()
string(SHA256 build "${digests}")
string(SUBSTRING "${build}" 0 16 BOUNCE_BUILD)
set(BOUNCE_SITE_FILES "${quoted}")
configure_file("${TEMPLATE}" "${SITE}/service_worker.js" @ONLY)
