// The instance data: one read-only storage array per primitive kind, all at binding 0;
// a program declares only the array its own vertex stage reads.

#ifdef VERTEX_STAGE

#if defined(PIPELINE_QUADS) || defined(PIPELINE_PLAIN_QUADS)
layout(std430, binding = 0) readonly buffer QuadInstances {
    Quad b_quads[];
};
Quad load_quad(int index) {
    return b_quads[index];
}
#endif

#ifdef PIPELINE_SHADOWS
layout(std430, binding = 0) readonly buffer ShadowInstances {
    Shadow b_shadows[];
};
Shadow load_shadow(int index) {
    return b_shadows[index];
}
#endif

#ifdef PIPELINE_PATH_RASTERIZATION
layout(std430, binding = 0) readonly buffer PathVertices {
    PathRasterizationVertex b_path_vertices[];
};
PathRasterizationVertex load_path_vertex(int index) {
    return b_path_vertices[index];
}
#endif

#ifdef PIPELINE_PATHS
layout(std430, binding = 0) readonly buffer PathSprites {
    PathSprite b_path_sprites[];
};
PathSprite load_path_sprite(int index) {
    return b_path_sprites[index];
}
#endif

#ifdef PIPELINE_UNDERLINES
layout(std430, binding = 0) readonly buffer UnderlineInstances {
    Underline b_underlines[];
};
Underline load_underline(int index) {
    return b_underlines[index];
}
#endif

#ifdef PIPELINE_MONO_SPRITES
layout(std430, binding = 0) readonly buffer MonoSprites {
    MonochromeSprite b_mono_sprites[];
};
MonochromeSprite load_mono_sprite(int index) {
    return b_mono_sprites[index];
}
#endif

#ifdef PIPELINE_POLY_SPRITES
layout(std430, binding = 0) readonly buffer PolySprites {
    PolychromeSprite b_poly_sprites[];
};
PolychromeSprite load_poly_sprite(int index) {
    return b_poly_sprites[index];
}
#endif

#endif
