// The vertex and fragment programs of each pipeline. A program is compiled with one
// PIPELINE_* symbol and one stage symbol; its entry points keep their pipeline names.

#if defined(FRAGMENT_STAGE) && !defined(PIPELINE_SUBPIXEL_SPRITES)
layout(location = 0) out vec4 frag_color;
#endif

vec4 corners_to_vec4(Corners c) {
    return vec4(c.top_left, c.top_right, c.bottom_right, c.bottom_left);
}

Corners vec4_to_corners(vec4 v) {
    return Corners(v.x, v.y, v.z, v.w);
}

Bounds vec4_to_bounds(vec4 v) {
    return Bounds(v.xy, v.zw);
}

vec4 bounds_to_vec4(Bounds b) {
    return vec4(b.origin, b.size);
}

// ---------------------------------------------------------------------------------------
#ifdef PIPELINE_QUADS

VARYING vec2 v_position;
VARYING vec4 v_clip_distances;
flat VARYING vec4 v_bounds;
flat VARYING vec4 v_corner_radii;
flat VARYING vec4 v_border_widths;  // top, right, bottom, left
flat VARYING vec4 v_border_color;
flat VARYING vec4 v_background_solid;
flat VARYING vec4 v_background_color0;
flat VARYING vec4 v_background_color1;
flat VARYING vec3 v_background_numbers;  // angle or pattern, first and second stop
flat VARYING uvec3 v_tags;               // background tag, colour space, border style

#ifdef VERTEX_STAGE
void vs_quad() {
    vec2 unit = record_corner();
    Quad quad = load_quad(record_index());
    // Only the part inside the mask is rasterised; the shape is still that of the bounds.
    // Half a pixel more lets the clip test below keep the pixels centred on the mask's edge.
    vec2 low = max(quad.bounds.origin, quad.content_mask.origin - 0.5);
    vec2 high = min(quad.bounds.origin + quad.bounds.size, quad.content_mask.origin + quad.content_mask.size + 0.5);
    Bounds shown = Bounds(low, max(high - low, vec2(0.0)));
    gl_Position = to_device_position(unit, shown);
    v_position = unit * shown.size + shown.origin;
    v_clip_distances = distance_from_clip_rect(unit, shown, quad.content_mask);
    v_bounds = bounds_to_vec4(quad.bounds);
    v_corner_radii = corners_to_vec4(quad.corner_radii);
    v_border_widths =
        vec4(quad.border_widths.top, quad.border_widths.right, quad.border_widths.bottom, quad.border_widths.left);
    v_border_color = hsla_to_rgba(quad.border_color);
    GradientColor prepared = prepare_gradient_color(quad.background);
    v_background_solid = prepared.solid;
    v_background_color0 = prepared.color0;
    v_background_color1 = prepared.color1;
    v_background_numbers = vec3(quad.background.gradient_angle_or_pattern_height,
                                quad.background.colors[0].percentage, quad.background.colors[1].percentage);
    v_tags = uvec3(quad.background.tag, quad.background.color_space, quad.border_style);
}
#endif

#ifdef FRAGMENT_STAGE
float quarter_ellipse_sdf(vec2 point, vec2 radii) {
    vec2 circle_vec = point / radii;
    float unit_circle_sdf = length(circle_vec) - 1.0;
    return unit_circle_sdf * (radii.x + radii.y) * -0.5;
}

float dash_alpha(float t, float period, float dash_length, float dash_velocity) {
    float half_period = period / 2.0;
    float half_length = dash_length / 2.0;
    float centered = trunc_mod(t + half_period - half_length, period) - half_period;
    float distance = abs(centered) - half_length;
    return clamp(0.5 - distance / dash_velocity, 0.0, 1.0);
}

// Dash space: one period (a dash of two border widths and a gap of one) has length 1.
float side_velocity(float width) {
    return width > 0.0 ? (1.0 / 3.0) / width : 0.0;
}

float corner_velocity(float a, float b) {
    if (a == 0.0) return b;
    if (b == 0.0) return a;
    return min(a, b);
}

void fs_quad() {
    if (is_clipped(v_clip_distances)) {
        frag_color = vec4(0.0);
        return;
    }
    Bounds bounds = vec4_to_bounds(v_bounds);
#ifdef QUAD_SOLID
    // Quads of one colour with solid borders: a software rasteriser runs every branch for
    // every fragment, so the gradients and dashes they never take are left out.
    vec4 background_color = v_background_solid;
#else
    BackgroundParams params =
        BackgroundParams(v_tags.x, v_tags.y, v_background_numbers.x, v_background_numbers.y, v_background_numbers.z);
    GradientColor prepared = GradientColor(v_background_solid, v_background_color0, v_background_color1);
    vec4 background_color = gradient_color(params, v_position, bounds, prepared);
#endif

    bool unrounded = all(equal(v_corner_radii, vec4(0.0)));
    if (unrounded && all(equal(v_border_widths, vec4(0.0)))) {
        frag_color = blend_color(background_color, 1.0);
        return;
    }

    Corners radii = vec4_to_corners(v_corner_radii);
    float top = v_border_widths.x;
    float right = v_border_widths.y;
    float bottom = v_border_widths.z;
    float left = v_border_widths.w;

    vec2 size = bounds.size;
    vec2 half_size = size / 2.0;
    vec2 point = v_position - bounds.origin;
    vec2 center_to_point = point - half_size;
    float corner_radius = pick_corner_radius(center_to_point, radii);

    vec2 border = vec2(center_to_point.x < 0.0 ? left : right, center_to_point.y < 0.0 ? top : bottom);
    // A side without border gets -0.5 so that it draws no anti-aliasing fringe.
    vec2 reduced_border = vec2(border.x == 0.0 ? -0.5 : border.x, border.y == 0.0 ? -0.5 : border.y);

    vec2 corner_to_point = abs(center_to_point) - half_size;
    vec2 corner_center_to_point = corner_to_point + corner_radius;
    bool is_near_rounded_corner = corner_center_to_point.x >= 0.0 && corner_center_to_point.y >= 0.0;
    vec2 straight_border_inner_corner_to_point = corner_to_point + reduced_border;
    bool is_beyond_inner_straight_border =
        straight_border_inner_corner_to_point.x > 0.0 || straight_border_inner_corner_to_point.y > 0.0;
    bool is_within_inner_straight_border =
        straight_border_inner_corner_to_point.x < -0.5 && straight_border_inner_corner_to_point.y < -0.5;

    if (is_within_inner_straight_border && !is_near_rounded_corner) {
        frag_color = blend_color(background_color, 1.0);
        return;
    }

    float outer_sdf = quad_sdf_impl(corner_center_to_point, corner_radius);
    float inner_sdf = 0.0;
    if (corner_center_to_point.x <= 0.0 || corner_center_to_point.y <= 0.0) {
        inner_sdf = -max(straight_border_inner_corner_to_point.x, straight_border_inner_corner_to_point.y);
    } else if (is_beyond_inner_straight_border) {
        inner_sdf = -1.0;
    } else if (reduced_border.x == reduced_border.y) {
        inner_sdf = -(outer_sdf + reduced_border.x);
    } else {
        vec2 ellipse_radii = max(vec2(0.0), vec2(corner_radius) - reduced_border);
        inner_sdf = quarter_ellipse_sdf(corner_center_to_point, ellipse_radii);
    }

    float border_sdf = max(inner_sdf, outer_sdf);
    vec4 color = background_color;
    if (border_sdf < 0.5) {
        vec4 border_color = v_border_color;
#ifndef QUAD_SOLID
        if (v_tags.z == 1u) {
            float t = 0.0;
            float max_t = 0.0;
            float dash_velocity = 0.0;
            if (unrounded) {
                bool is_horizontal = corner_center_to_point.x < corner_center_to_point.y;
                float border_width = is_horizontal ? max(bottom, top) : max(right, left);
                dash_velocity = (1.0 / 3.0) / border_width;
                t = (is_horizontal ? point.x : point.y) * dash_velocity;
                max_t = (is_horizontal ? size.x : size.y) * dash_velocity;
            } else {
                float r_tl = radii.top_left;
                float r_tr = radii.top_right;
                float r_br = radii.bottom_right;
                float r_bl = radii.bottom_left;
                float v_t = side_velocity(top);
                float v_r = side_velocity(right);
                float v_b = side_velocity(bottom);
                float v_l = side_velocity(left);
                float v_tr = corner_velocity(v_t, v_r);
                float v_br = corner_velocity(v_b, v_r);
                float v_bl = corner_velocity(v_b, v_l);
                float v_tl = corner_velocity(v_t, v_l);
                float quarter = M_PI_F / 2.0;
                float s1 = (size.x - r_tl - r_tr) * v_t;
                float s2 = s1 + r_tr * quarter * v_tr;
                float s3 = s2 + (size.y - r_tr - r_br) * v_r;
                float s4 = s3 + r_br * quarter * v_br;
                float s5 = s4 + (size.x - r_br - r_bl) * v_b;
                float s6 = s5 + r_bl * quarter * v_bl;
                float s7 = s6 + (size.y - r_bl - r_tl) * v_l;
                max_t = s7 + r_tl * quarter * v_tl;
                if (is_near_rounded_corner) {
                    float d = atan(corner_center_to_point.y, corner_center_to_point.x) * corner_radius;
                    if (center_to_point.x >= 0.0 && center_to_point.y < 0.0) {
                        dash_velocity = v_tr;
                        t = s2 - d * dash_velocity;
                    } else if (center_to_point.x >= 0.0) {
                        dash_velocity = v_br;
                        t = s3 + d * dash_velocity;
                    } else if (center_to_point.y >= 0.0) {
                        dash_velocity = v_bl;
                        t = s6 - d * dash_velocity;
                    } else {
                        dash_velocity = v_tl;
                        t = s7 + d * dash_velocity;
                    }
                } else {
                    bool is_horizontal = corner_center_to_point.x < corner_center_to_point.y;
                    if (is_horizontal) {
                        if (center_to_point.y < 0.0) {
                            dash_velocity = v_t;
                            t = (point.x - r_tl) * dash_velocity;
                        } else {
                            dash_velocity = v_b;
                            t = s5 - (point.x - r_bl) * dash_velocity;
                        }
                    } else {
                        if (center_to_point.x < 0.0) {
                            dash_velocity = v_l;
                            t = s7 - (point.y - r_tl) * dash_velocity;
                        } else {
                            dash_velocity = v_r;
                            t = s2 + (point.y - r_tr) * dash_velocity;
                        }
                    }
                }
            }
            float dash_length = 2.0 / 3.0;
            if (unrounded) {
                // Every straight side starts and ends with a dash.
                max_t -= dash_length;
            }
            if (max_t >= 1.0) {
                float dash_count = floor(max_t);
                float dash_period = max_t / dash_count;
                border_color.a *= dash_alpha(t, dash_period, dash_length, dash_velocity);
            } else if (unrounded) {
                float dash_gap = max_t - dash_length;
                if (dash_gap > 0.0) {
                    border_color.a *= dash_alpha(t, dash_length + dash_gap, dash_length, dash_velocity);
                }
            }
        }
#endif
        vec4 blended_border = over(background_color, border_color);
        color = mix(background_color, blended_border, clamp(0.5 - inner_sdf, 0.0, 1.0));
    }
    frag_color = blend_color(color, clamp(0.5 - outer_sdf, 0.0, 1.0));
}
#endif

#endif  // PIPELINE_QUADS

// ---------------------------------------------------------------------------------------
// Quads of one solid colour without rounded corners or borders, most of what a window
// fills: clipped by their geometry instead of per fragment, and filled with the colour the
// full quad program would give them. A software rasteriser runs every branch of a program
// for every fragment, so these cost it a fraction of the full program.
#ifdef PIPELINE_PLAIN_QUADS

flat VARYING vec4 v_color;

#ifdef VERTEX_STAGE
void vs_plain_quad() {
    vec2 unit = record_corner();
    Quad quad = load_quad(record_index());
    // The mask keeps the pixels whose centres lie inside it or on its edge, as the other
    // programs' clip test does: its sides move to between pixel centres, a quarter pixel
    // from the last centre kept.
    vec2 mask_low = ceil(quad.content_mask.origin - 0.5) + 0.25;
    vec2 mask_high = floor(quad.content_mask.origin + quad.content_mask.size - 0.5) + 0.75;
    vec2 low = max(quad.bounds.origin, mask_low);
    vec2 high = min(quad.bounds.origin + quad.bounds.size, mask_high);
    gl_Position = to_device_position(unit, Bounds(low, max(high - low, vec2(0.0))));
    v_color = blend_color(hsla_to_rgba(quad.background.solid), 1.0);
}
#endif

#ifdef FRAGMENT_STAGE
void fs_plain_quad() {
    frag_color = v_color;
}
#endif

#endif  // PIPELINE_PLAIN_QUADS

// ---------------------------------------------------------------------------------------
#ifdef PIPELINE_SHADOWS

VARYING vec2 v_position;
VARYING vec4 v_clip_distances;
flat VARYING vec4 v_color;
flat VARYING vec4 v_bounds;
flat VARYING vec4 v_corner_radii;
flat VARYING vec4 v_element_bounds;
flat VARYING vec4 v_element_corner_radii;
flat VARYING vec2 v_blur_and_inset;

#ifdef VERTEX_STAGE
void vs_shadow() {
    vec2 unit = record_corner();
    Shadow shadow = load_shadow(record_index());
    Bounds covered = shadow.element_bounds;
    if (shadow.inset == 0u) {
        float margin = 3.0 * shadow.blur_radius;
        covered = Bounds(shadow.bounds.origin - vec2(margin), shadow.bounds.size + vec2(2.0 * margin));
    }
    // Clipped by its geometry: the blur is costly per fragment, and a shadow drawn in bands
    // around what covers it has each band in its mask. Half a pixel more lets the clip test
    // keep the pixels centred on the mask's edge.
    vec2 low = max(covered.origin, shadow.content_mask.origin - 0.5);
    vec2 high = min(covered.origin + covered.size, shadow.content_mask.origin + shadow.content_mask.size + 0.5);
    covered = Bounds(low, max(high - low, vec2(0.0)));
    gl_Position = to_device_position(unit, covered);
    v_position = unit * covered.size + covered.origin;
    v_clip_distances = distance_from_clip_rect(unit, covered, shadow.content_mask);
    v_color = hsla_to_rgba(shadow.color);
    v_bounds = bounds_to_vec4(shadow.bounds);
    v_corner_radii = corners_to_vec4(shadow.corner_radii);
    v_element_bounds = bounds_to_vec4(shadow.element_bounds);
    v_element_corner_radii = corners_to_vec4(shadow.element_corner_radii);
    v_blur_and_inset = vec2(shadow.blur_radius, shadow.inset != 0u ? 1.0 : 0.0);
}
#endif

#ifdef FRAGMENT_STAGE
void fs_shadow() {
    if (is_clipped(v_clip_distances)) {
        frag_color = vec4(0.0);
        return;
    }
    Bounds bounds = vec4_to_bounds(v_bounds);
    Corners radii = vec4_to_corners(v_corner_radii);
    float sigma = v_blur_and_inset.x;
    vec2 half_size = bounds.size / 2.0;
    vec2 center = bounds.origin + half_size;
    vec2 center_to_point = v_position - center;
    float corner_radius = pick_corner_radius(center_to_point, radii);

    float alpha = 0.0;
    if (sigma == 0.0) {
        alpha = clamp(0.5 - quad_sdf(v_position, bounds, radii), 0.0, 1.0);
    } else {
        // The vertical integral, sampled where the Gaussian is not negligible.
        float low = center_to_point.y - half_size.y;
        float high = center_to_point.y + half_size.y;
        float start = clamp(-3.0 * sigma, low, high);
        float end = clamp(3.0 * sigma, low, high);
        float step_size = (end - start) / 4.0;
        float y = start + step_size * 0.5;
        for (int i = 0; i < 4; i++) {
            float blur = blur_along_x(center_to_point.x, center_to_point.y - y, sigma, corner_radius, half_size);
            alpha += blur * gaussian(y, sigma) * step_size;
            y += step_size;
        }
    }
    if (v_blur_and_inset.y != 0.0) {
        float element_distance =
            quad_sdf(v_position, vec4_to_bounds(v_element_bounds), vec4_to_corners(v_element_corner_radii));
        alpha = (1.0 - alpha) * clamp(0.5 - element_distance, 0.0, 1.0);
    }
    frag_color = blend_color(v_color, alpha);
}
#endif

#endif  // PIPELINE_SHADOWS

// ---------------------------------------------------------------------------------------
#ifdef PIPELINE_PATH_RASTERIZATION

VARYING vec2 v_position;
VARYING vec2 v_st_position;
VARYING vec4 v_clip_distances;
flat VARYING vec4 v_bounds;
flat VARYING vec4 v_background_solid;
flat VARYING vec4 v_background_color0;
flat VARYING vec4 v_background_color1;
flat VARYING vec3 v_background_numbers;
flat VARYING uvec2 v_tags;

#ifdef VERTEX_STAGE
void vs_path_rasterization() {
    PathRasterizationVertex v = load_path_vertex(gl_VertexID);
    gl_Position = to_device_position_impl(v.xy_position);
    v_position = v.xy_position;
    v_st_position = v.st_position;
    v_clip_distances = distance_from_clip_rect_impl(v.xy_position, v.bounds);
    v_bounds = bounds_to_vec4(v.bounds);
    GradientColor prepared = prepare_gradient_color(v.color);
    v_background_solid = prepared.solid;
    v_background_color0 = prepared.color0;
    v_background_color1 = prepared.color1;
    v_background_numbers = vec3(v.color.gradient_angle_or_pattern_height, v.color.colors[0].percentage,
                                v.color.colors[1].percentage);
    v_tags = uvec2(v.color.tag, v.color.color_space);
}
#endif

#ifdef FRAGMENT_STAGE
void fs_path_rasterization() {
    vec2 dx = dFdx(v_st_position);
    vec2 dy = dFdy(v_st_position);
    if (is_clipped(v_clip_distances)) {
        frag_color = vec4(0.0);
        return;
    }
    float alpha = 1.0;
    if (length(vec2(dx.x, dy.x)) >= 0.001) {
        // A quadratic curve piece in the Loop-Blinn form.
        float s = v_st_position.x;
        float t = v_st_position.y;
        float f = s * s - t;
        vec2 gradient = vec2(2.0 * s * dx.x - dx.y, 2.0 * s * dy.x - dy.y);
        float distance = f / length(gradient);
        alpha = clamp(0.5 - distance, 0.0, 1.0);
    }
    BackgroundParams params =
        BackgroundParams(v_tags.x, v_tags.y, v_background_numbers.x, v_background_numbers.y, v_background_numbers.z);
    GradientColor prepared = GradientColor(v_background_solid, v_background_color0, v_background_color1);
    vec4 color = gradient_color(params, v_position, vec4_to_bounds(v_bounds), prepared);
    frag_color = vec4(color.rgb * color.a * alpha, color.a * alpha);
}
#endif

#endif  // PIPELINE_PATH_RASTERIZATION

// ---------------------------------------------------------------------------------------
#ifdef PIPELINE_PATHS

VARYING vec2 v_texture_coords;

#ifdef FRAGMENT_STAGE
#ifdef PATH_SAMPLES
layout(binding = 0) uniform highp sampler2DMS t_path_samples;
#else
layout(binding = 0) uniform highp sampler2D t_sprite;
#endif
#endif

#ifdef VERTEX_STAGE
void vs_path() {
    vec2 unit = record_corner();
    PathSprite sprite = load_path_sprite(record_index());
    gl_Position = to_device_position(unit, sprite.bounds);
    vec2 screen = unit * sprite.bounds.size + sprite.bounds.origin;
    // The texture read was drawn with the same mapping, and GL textures start at the bottom
    // row, so the screen's top is the texture's last row.
    vec2 coords = (screen + sprite.source_offset) / globals.viewport_size;
    v_texture_coords = vec2(coords.x, 1.0 - coords.y);
}
#endif

#ifdef FRAGMENT_STAGE
void fs_path() {
#ifdef PATH_SAMPLES
    // What resolving the samples into a texture would give, without the texture.
    ivec2 texel = ivec2(v_texture_coords * vec2(textureSize(t_path_samples)));
    vec4 sum = vec4(0.0);
    for (int i = 0; i < PATH_SAMPLES; i++) sum += texelFetch(t_path_samples, texel, i);
    frag_color = sum / float(PATH_SAMPLES);
#else
    // Sprites lie on whole pixels of the texture they read, so the texel is fetched as it is.
    // A texture lower than the viewport (the shape cache's) holds the viewport's top rows.
    ivec2 texel = ivec2(v_texture_coords * globals.viewport_size);
    texel.y -= int(globals.viewport_size.y) - textureSize(t_sprite, 0).y;
    frag_color = texelFetch(t_sprite, texel, 0);
#endif
}
#endif

#endif  // PIPELINE_PATHS

// ---------------------------------------------------------------------------------------
#ifdef PIPELINE_UNDERLINES

VARYING vec2 v_position;
VARYING vec4 v_clip_distances;
flat VARYING vec4 v_color;
flat VARYING vec4 v_bounds;
flat VARYING vec2 v_thickness_and_wavy;

#ifdef VERTEX_STAGE
void vs_underline() {
    vec2 unit = record_corner();
    Underline underline = load_underline(record_index());
    gl_Position = to_device_position(unit, underline.bounds);
    v_position = unit * underline.bounds.size + underline.bounds.origin;
    v_clip_distances = distance_from_clip_rect(unit, underline.bounds, underline.content_mask);
    v_color = hsla_to_rgba(underline.color);
    v_bounds = bounds_to_vec4(underline.bounds);
    v_thickness_and_wavy = vec2(underline.thickness, underline.wavy != 0u ? 1.0 : 0.0);
}
#endif

#ifdef FRAGMENT_STAGE
void fs_underline() {
    if (is_clipped(v_clip_distances)) {
        frag_color = vec4(0.0);
        return;
    }
    if (v_thickness_and_wavy.y == 0.0) {
        // The colour's own alpha is the factor, so it enters twice.
        frag_color = blend_color(v_color, v_color.a);
        return;
    }
    Bounds bounds = vec4_to_bounds(v_bounds);
    float half_thickness = v_thickness_and_wavy.x * 0.5;
    vec2 st = (v_position - bounds.origin) / bounds.size.y - vec2(0.0, 0.5);
    float frequency = (M_PI_F * 2.0 * v_thickness_and_wavy.x) / bounds.size.y;
    float amplitude = (v_thickness_and_wavy.x * 0.8) / bounds.size.y;
    float sine = sin(st.x * frequency) * amplitude;
    float d_sine = cos(st.x * frequency) * amplitude * frequency;
    float distance = (st.y - sine) / sqrt(1.0 + d_sine * d_sine);
    float distance_in_pixels = distance * bounds.size.y;
    float distance_from_top_border = distance_in_pixels - half_thickness;
    float distance_from_bottom_border = distance_in_pixels + half_thickness;
    float alpha = clamp(0.5 - max(-distance_from_bottom_border, distance_from_top_border), 0.0, 1.0);
    frag_color = blend_color(v_color, alpha * v_color.a);
}
#endif

#endif  // PIPELINE_UNDERLINES

// ---------------------------------------------------------------------------------------
#if defined(PIPELINE_MONO_SPRITES) || defined(PIPELINE_SUBPIXEL_SPRITES)

vec2 apply_transform(vec2 position, TransformationMatrix transform) {
    float f0 = transform.rotation_scale[0];
    float f1 = transform.rotation_scale[1];
    float f2 = transform.rotation_scale[2];
    float f3 = transform.rotation_scale[3];
    return vec2(f0 * position.x + f1 * position.y, f2 * position.x + f3 * position.y) + transform.translation;
}

#endif

#ifdef PIPELINE_MONO_SPRITES

VARYING vec2 v_tile_position;
VARYING vec4 v_clip_distances;
flat VARYING vec4 v_color;

layout(binding = 0) uniform highp sampler2D t_sprite;

#ifdef VERTEX_STAGE
void vs_mono_sprite() {
    vec2 unit = record_corner();
    MonochromeSprite sprite = load_mono_sprite(record_index());
    vec2 position = apply_transform(unit * sprite.bounds.size + sprite.bounds.origin, sprite.transformation);
    gl_Position = to_device_position_impl(position);
    vec2 atlas_size = vec2(textureSize(t_sprite, 0));
    v_tile_position = (vec2(sprite.tile.bounds.origin) + unit * vec2(sprite.tile.bounds.size)) / atlas_size;
    v_clip_distances = distance_from_clip_rect_impl(position, sprite.content_mask);
    v_color = hsla_to_rgba(sprite.color);
}
#endif

#ifdef FRAGMENT_STAGE
void fs_mono_sprite() {
    float sample_value = texture(t_sprite, v_tile_position).r;
    float alpha = apply_contrast_and_gamma_correction(sample_value, v_color.rgb,
                                                      gamma_params.grayscale_enhanced_contrast,
                                                      gamma_params.gamma_ratios);
    if (is_clipped(v_clip_distances)) {
        frag_color = vec4(0.0);
        return;
    }
    frag_color = blend_color(v_color, alpha);
}
#endif

#endif  // PIPELINE_MONO_SPRITES

// ---------------------------------------------------------------------------------------
#ifdef PIPELINE_POLY_SPRITES

VARYING vec2 v_position;
VARYING vec2 v_tile_position;
VARYING vec4 v_clip_distances;
flat VARYING vec4 v_bounds;
flat VARYING vec4 v_corner_radii;
flat VARYING vec2 v_grayscale_and_opacity;

layout(binding = 0) uniform highp sampler2D t_sprite;

#ifdef VERTEX_STAGE
void vs_poly_sprite() {
    vec2 unit = record_corner();
    PolychromeSprite sprite = load_poly_sprite(record_index());
    gl_Position = to_device_position(unit, sprite.bounds);
    v_position = unit * sprite.bounds.size + sprite.bounds.origin;
    vec2 atlas_size = vec2(textureSize(t_sprite, 0));
    v_tile_position = (vec2(sprite.tile.bounds.origin) + unit * vec2(sprite.tile.bounds.size)) / atlas_size;
    v_clip_distances = distance_from_clip_rect(unit, sprite.bounds, sprite.content_mask);
    v_bounds = bounds_to_vec4(sprite.bounds);
    v_corner_radii = corners_to_vec4(sprite.corner_radii);
    v_grayscale_and_opacity = vec2(sprite.grayscale != 0u ? 1.0 : 0.0, sprite.opacity);
}
#endif

#ifdef FRAGMENT_STAGE
void fs_poly_sprite() {
    vec4 color = texture(t_sprite, v_tile_position);
    if (is_clipped(v_clip_distances)) {
        frag_color = vec4(0.0);
        return;
    }
    float distance = quad_sdf(v_position, vec4_to_bounds(v_bounds), vec4_to_corners(v_corner_radii));
    if (v_grayscale_and_opacity.x != 0.0) {
        float luma = dot(color.rgb, vec3(0.2126, 0.7152, 0.0722));
        color = vec4(vec3(luma), color.a);
    }
    frag_color = blend_color(color, v_grayscale_and_opacity.y * clamp(0.5 - distance, 0.0, 1.0));
}
#endif

#endif  // PIPELINE_POLY_SPRITES

// ---------------------------------------------------------------------------------------
#ifdef PIPELINE_SURFACES

VARYING vec2 v_texture_position;
VARYING vec4 v_clip_distances;

#ifdef FRAGMENT_STAGE
layout(binding = 1) uniform highp sampler2D t_y;
layout(binding = 2) uniform highp sampler2D t_cb_cr;
#endif

#ifdef VERTEX_STAGE
void vs_surface() {
    vec2 unit = unit_vertex(gl_VertexID);
    Bounds bounds = vec4_to_bounds(surface_locals.bounds);
    gl_Position = to_device_position(unit, bounds);
    v_texture_position = unit;
    v_clip_distances = distance_from_clip_rect(unit, bounds, vec4_to_bounds(surface_locals.content_mask));
}
#endif

#ifdef FRAGMENT_STAGE
void fs_surface() {
    if (is_clipped(v_clip_distances)) {
        frag_color = vec4(0.0);
        return;
    }
    float y_value = textureLod(t_y, v_texture_position, 0.0).r;
    vec2 cb_cr = textureLod(t_cb_cr, v_texture_position, 0.0).rg;
    // Full-range BT.601 with the chroma offset of one half folded into the constants.
    frag_color = vec4(y_value + 1.4020 * cb_cr.y - 0.7010, y_value - 0.3441 * cb_cr.x - 0.7141 * cb_cr.y + 0.5291,
                      y_value + 1.7720 * cb_cr.x - 0.8860, 1.0);
}
#endif

#endif  // PIPELINE_SURFACES
