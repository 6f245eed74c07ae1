# Read by cpack once per generator (CPACK_PROJECT_CONFIG_FILE): which install component it packs.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL deb)
  # The component names its places below the root itself (opt/qelvora, usr/bin, usr/share).
  set(CPACK_PACKAGING_INSTALL_PREFIX "/")
else()
  set(CPACK_COMPONENTS_ALL portable)
  # The archive unpacks into one folder, qelvora-<version>-<system>/.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
