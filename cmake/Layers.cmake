# SPDX-License-Identifier: MIT
# Each layer's headers are reached through an include root that holds that layer alone
# (build/layers/<layer>/<prefix> links to its folder), so an include names its layer
# ("platform/filelist/file_list.h") and a target can include only the layers it links: a
# header of a layer it does not link is not found, and the build fails.
function(tallyrix_layer_root target scope layer prefix source_dir)
  set(root ${PROJECT_BINARY_DIR}/layers/${layer})
  if(NOT EXISTS ${root}/${prefix})
    get_filename_component(parent ${root}/${prefix} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source_dir} ${root}/${prefix} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()
