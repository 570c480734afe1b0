# Copies SOURCE/<cc>.svg (two-letter country codes only) to DEST/<CC>.svg; run by orbelle_ship_flags.
file(MAKE_DIRECTORY "${DEST}")
file(GLOB flags "${SOURCE}/??.svg")
foreach(flag IN LISTS flags)
  get_filename_component(code "${flag}" NAME_WE)
  string(TOUPPER "${code}" upper)
  file(COPY_FILE "${flag}" "${DEST}/${upper}.svg" ONLY_IF_DIFFERENT)
endforeach()
file(WRITE "${DEST}/.copied" "")
