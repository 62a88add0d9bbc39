// Subpixel glyphs: per-channel coverage blended through the second fragment output.

#ifdef PIPELINE_SUBPIXEL_SPRITES

#ifdef VERTEX_STAGE
layout(std430, binding = 0) readonly buffer SubpixelSprites {
    MonochromeSprite b_subpixel_sprites[];
};
#endif

VARYING vec2 v_tile_position;
VARYING vec4 v_clip_distances;
flat VARYING vec4 v_color;

layout(binding = 0) uniform highp sampler2D t_sprite;

#ifdef FRAGMENT_STAGE
layout(location = 0, index = 0) out vec4 frag_color;
layout(location = 0, index = 1) out vec4 frag_blend;
#endif

#ifdef VERTEX_STAGE
void vs_subpixel_sprite() {
    vec2 unit = record_corner();
    MonochromeSprite sprite = b_subpixel_sprites[record_index()];
    vec2 position = apply_transform(unit * sprite.bounds.size + sprite.bounds.origin, sprite.transformation);
    gl_Position = to_device_position_impl(position);
    vec2 atlas_size = vec2(textureSize(t_sprite, 0));
    v_tile_position = (vec2(sprite.tile.bounds.origin) + unit * vec2(sprite.tile.bounds.size)) / atlas_size;
    v_clip_distances = distance_from_clip_rect_impl(position, sprite.content_mask);
    v_color = hsla_to_rgba(sprite.color);
}
#endif

#ifdef FRAGMENT_STAGE
void fs_subpixel_sprite() {
    vec3 sample_value = texture(t_sprite, v_tile_position).rgb;
    if (gamma_params.is_bgr != 0u) {
        sample_value = sample_value.bgr;
    }
    vec3 alpha = apply_contrast_and_gamma_correction3(sample_value, v_color.rgb,
                                                      gamma_params.subpixel_enhanced_contrast,
                                                      gamma_params.gamma_ratios);
    if (is_clipped(v_clip_distances)) {
        frag_color = vec4(0.0);
        frag_blend = vec4(0.0);
        return;
    }
    frag_color = vec4(v_color.rgb, 1.0);
    frag_blend = vec4(v_color.a * alpha, 1.0);
}
#endif

#endif  // PIPELINE_SUBPIXEL_SPRITES
