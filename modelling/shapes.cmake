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
)

# The Win32 side: glyph outlines through GDI, the font, lathe and decal dialogs.
kx_library(kx_shapes WIN32 SOURCES
  decal_list_dialog.cpp
  decal_overlay.cpp
  glyph_outlines.cpp
  lathe_dialog.cpp
  text_font_dialog.cpp
  DEPS kx_shape_rules kx_app
)

kx_test(kx_shapes_tests WIN32 SOURCES
  ../foundation/app/tests/app_test_environment.cpp
  tests/decal_list_dialog_test.cpp
  tests/decal_overlay_test.cpp
  tests/glyph_outlines_test.cpp
  tests/shape_dialogs_test.cpp
  DEPS kx_shapes kx_direction kx_resources
)
if(TARGET kx_shapes_tests AND TARGET kx_modelling)
  # The shape makers in the Sculpture window itself.
  target_sources(kx_shapes_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/shapes_window_test.cpp)
  target_link_libraries(kx_shapes_tests PRIVATE kx_modelling)
endif()

# The Sculpture window draws its flattened view and runs the shape makers.
if(TARGET kx_modelling)
  target_sources(kx_modelling PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/flattened_view.cpp
                                      ${CMAKE_CURRENT_SOURCE_DIR}/sculpt_shape_commands.cpp)
  target_link_libraries(kx_modelling PUBLIC kx_shapes)
endif()

# Journeys: the shape makers worked with mouse and keys in the real program (testing/journey).
kx_journey(kx_shapes_journeys SOURCES journeys/shapes_journey.cpp)
