# What the Debian package ships besides the program and the sprite bundle, and how CPack builds
# it: `cpack --config <build>/CPackConfig.cmake` (scripts/package does this).

set(KIROA_HOMEPAGE "https://kiroa.example.org"
    CACHE STRING "The project's web site, named in the package and its AppStream metadata")
set(KIROA_METAINFO ${CMAKE_CURRENT_BINARY_DIR}/org.kiroa.Kiroa.metainfo.xml)
configure_file(${CMAKE_CURRENT_LIST_DIR}/org.kiroa.Kiroa.metainfo.xml.in ${KIROA_METAINFO} @ONLY)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/kiroa.desktop DESTINATION share/applications)
install(FILES ${KIROA_METAINFO} DESTINATION share/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kiroa)
set(CPACK_PACKAGE_VENDOR "Kiroa")
set(CPACK_PACKAGE_CONTACT "Kiroa maintainers <maintainers@users.noreply.c-seed-1b1d77ba.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop companion who chats in Japanese")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "A small animated girl stands at the bottom of the screen. Click her to chat in Japanese "
       "or hold the push-to-talk key and speak; she answers through an OpenAI-compatible service.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KIROA_HOMEPAGE})
# The shared libraries come from dpkg-shlibdeps; these are loaded at run time instead: the X11
# platform plugin's extras, the fonts her Japanese and emoji need, the time zone of her clock.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-noto-cjk, fonts-noto-color-emoji, tzdata")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, gnome-keyring | kwalletmanager")
include(CPack)
