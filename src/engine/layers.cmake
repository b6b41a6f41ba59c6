# The engine's layers, lowest first: each file may include the headers of its own layer and of
# the layers below it, never of one above. Included by this folder's CMakeLists.txt, which builds
# one library per layer and checks the includes when it configures; run as a script
# (cmake -DVN_ENGINE_DIR=DIR -P layers.cmake) it checks the files in DIR, for the tests.
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...), also when run as a script
set(VN_ENGINE_LAYERS text inputs outputs runs)
# Text and XML text, the findings' vocabulary, paths and reading files.
set(VN_LAYER_text
  finding.h paths.cpp paths.h text.cpp text.h version.h windows_api.h xml_text.cpp xml_text.h)
# What the user gives: templates, CSV settings files, manual fields, MACs, the password, and the
# rules about them that the runs and the check share.
set(VN_LAYER_inputs
  csv_settings.cpp csv_settings.h input_rules.cpp input_rules.h mac.cpp mac.h
  manual_settings.cpp manual_settings.h password.cpp password.h txt_template.cpp txt_template.h
  xml_template.cpp xml_template.h)
# What a run writes: device documents, files written atomically, encrypted copies.
set(VN_LAYER_outputs
  enc.cpp enc.h files.cpp files.h ver1_document.cpp ver1_document.h ver2_document.cpp
  ver2_document.h)
# The runs, the check, and the requests both front ends make of them.
set(VN_LAYER_runs
  check.cpp check.h generate.cpp generate.h generate_ver1_csv.cpp generate_ver1_manual.cpp
  generate_ver2.cpp jobs.cpp jobs.h report.h)

# Fails the configuration (or the script) at the first include of a header from a higher layer,
# or of an engine header that no layer lists.
function(vn_check_engine_layers dir)
  set(allowed "")
  foreach(layer IN LISTS VN_ENGINE_LAYERS)
    foreach(file IN LISTS VN_LAYER_${layer})
      if(file MATCHES "\\.h$")
        list(APPEND allowed ${file})
      endif()
    endforeach()
    foreach(file IN LISTS VN_LAYER_${layer})
      if(NOT EXISTS "${dir}/${file}")
        continue()
      endif()
      file(STRINGS "${dir}/${file}" includes REGEX "^#include \"engine/[^\"]+\"")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include \"engine/([^\"]+)\".*" "\\1" header "${line}")
        if(NOT header IN_LIST allowed)
          message(FATAL_ERROR "engine/${file} (layer ${layer}) includes engine/${header}, "
            "which belongs to a higher layer or to none: see src/engine/layers.cmake")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  vn_check_engine_layers("${VN_ENGINE_DIR}")
endif()
