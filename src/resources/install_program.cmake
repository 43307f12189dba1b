# Run by `cmake --install`: the parts of the install that depend on the chosen prefix.
# Set before it: QUORVANE_PROGRAM_DIR (the program folder, relative to the prefix),
# QUORVANE_RCLONE (rclone as found when configuring), QUORVANE_DESKTOP_FILE, QUORVANE_VERSION.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(root "$ENV{DESTDIR}${prefix}")
set(program_folder "${root}/${QUORVANE_PROGRAM_DIR}")

function(installed path)
  message(STATUS "Installing: ${path}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${path}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

# The daemon's executable beside the program: the program starts "<its folder>/rclone".
if(NOT QUORVANE_RCLONE)
  find_program(QUORVANE_RCLONE rclone)
endif()
if(QUORVANE_RCLONE)
  file(CREATE_LINK "${QUORVANE_RCLONE}" "${program_folder}/rclone" SYMBOLIC)
  installed("${program_folder}/rclone")
else()
  message(WARNING "rclone not found: install it (apt-get install rclone) and link it as "
                  "${program_folder}/rclone")
endif()

# The installed version, read by the version label and the update check.
file(WRITE "${program_folder}/version.ini" "[Quorvane]\nversion=${QUORVANE_VERSION}\n")
installed("${program_folder}/version.ini")

# The launcher: a relative link, so the prefix can move. The program finds its folder through
# /proc/self/exe, which names the link's target.
file(MAKE_DIRECTORY "${root}/bin")
file(CREATE_LINK "../${QUORVANE_PROGRAM_DIR}/quorvane" "${root}/bin/quorvane" SYMBOLIC)
installed("${root}/bin/quorvane")

# The menu entry starts the program by its full path, so it works whether or not the prefix's
# bin folder is on the desktop session's PATH. Exec quotes the path: '"', '`', '$' and '\'
# get a backslash, then every backslash is doubled (the entry's own string escape), and '%'
# is doubled. TryExec takes the path as it is.
set(program "${prefix}/${QUORVANE_PROGRAM_DIR}/quorvane")
string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec_path "${program}")
string(REPLACE "\\" "\\\\" exec_path "${exec_path}")
string(REPLACE "%" "%%" exec_path "${exec_path}")
file(READ "${QUORVANE_DESKTOP_FILE}" entry)
string(REPLACE "\nExec=quorvane\n" "\nExec=\"${exec_path}\"\n" entry "${entry}")
string(REPLACE "\nTryExec=quorvane\n" "\nTryExec=${program}\n" entry "${entry}")
file(WRITE "${root}/share/applications/quorvane.desktop" "${entry}")
installed("${root}/share/applications/quorvane.desktop")
