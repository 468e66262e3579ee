# Shapes and surfaces of the Sculpture window, platform-free: the lathe, the flattened view,
# text turned into splines, decals placed and glued, the decal list.
kx_library(kx_shape_rules SOURCES
  decal_list.cpp
  decal_placement.cpp
  flatten.cpp
  lathe.cpp
  text_splines.cpp
  DEPS kx_sculpt_rules kx_segment kx_patchmaps kx_imaging kx_splinelist kx_spline kx_math
)

kx_test(kx_shape_rules_tests SOURCES
  ../model/patch/tests/model_builder.cpp
  tests/decal_test.cpp
  tests/flatten_test.cpp
  tests/lathe_test.cpp
  tests/patch_colors_test.cpp
  tests/text_splines_test.cpp
  DEPS kx_shape_rules kx_segmentdocs
  CODE_PAGES "*Japanese*"
)

# Journeys: the shape makers worked with mouse and keys in the real program (testing/journey).
kx_journey(kx_shapes_journeys SOURCES journeys/shapes_journey.cpp)
