// Shared by every program: the instance records in their storage layout, the uniform
// blocks, and the math of placement, clipping, colour and rounded rectangles.
// Every sub-record is a struct of scalars so that std430 places it as the encoder does
// (a vec4 would align an Hsla to 16 bytes).

const float M_PI_F = 3.1415926;

struct Bounds {
    vec2 origin;
    vec2 size;
};

struct Corners {
    float top_left;
    float top_right;
    float bottom_right;
    float bottom_left;
};

struct Edges {
    float top;
    float right;
    float bottom;
    float left;
};

struct Hsla {
    float h;
    float s;
    float l;
    float a;
};

struct LinearColorStop {
    Hsla color;
    float percentage;
};

struct Background {
    uint tag;
    uint color_space;
    Hsla solid;
    float gradient_angle_or_pattern_height;
    LinearColorStop colors[2];
    uint pad;
};

struct AtlasTextureId {
    uint index;
    uint kind;
};

struct AtlasBounds {
    ivec2 origin;
    ivec2 size;
};

struct AtlasTile {
    AtlasTextureId texture_id;
    uint tile_id;
    uint padding;
    AtlasBounds bounds;
};

struct TransformationMatrix {
    float rotation_scale[4];  // row by row
    vec2 translation;
};

struct Quad {
    uint order;
    uint border_style;
    Bounds bounds;
    Bounds content_mask;
    Background background;
    Hsla border_color;
    Corners corner_radii;
    Edges border_widths;
};

struct Shadow {
    uint order;
    float blur_radius;
    Bounds bounds;
    Corners corner_radii;
    Bounds content_mask;
    Hsla color;
    Bounds element_bounds;
    Corners element_corner_radii;
    uint inset;
    uint pad;
};

struct PathRasterizationVertex {
    vec2 xy_position;
    vec2 st_position;
    Background color;
    Bounds bounds;
};

struct PathSprite {
    Bounds bounds;
    vec2 source_offset;
    vec2 pad;
};

struct Underline {
    uint order;
    uint pad;
    Bounds bounds;
    Bounds content_mask;
    Hsla color;
    float thickness;
    uint wavy;
};

struct MonochromeSprite {
    uint order;
    uint pad;
    AtlasTile tile;
    Bounds bounds;
    Bounds content_mask;
    Hsla color;
    TransformationMatrix transformation;
};

struct PolychromeSprite {
    uint order;
    uint pad;
    AtlasTile tile;
    uint grayscale;
    float opacity;
    Bounds bounds;
    Bounds content_mask;
    Corners corner_radii;
};

layout(std140, binding = 0) uniform GlobalParams {
    vec2 viewport_size;
    uint premultiplied_alpha;
    uint pad;
} globals;

layout(std140, binding = 1) uniform GammaParams {
    vec4 gamma_ratios;
    float grayscale_enhanced_contrast;
    float subpixel_enhanced_contrast;
    uint is_bgr;
    uint pad;
} gamma_params;

// One video surface per draw; only the surfaces program reads it.
layout(std140, binding = 2) uniform SurfaceParams {
    vec4 bounds;        // origin, size
    vec4 content_mask;  // origin, size
} surface_locals;

#ifdef VERTEX_STAGE
// The batch's first record (see record_index).
layout(location = 0) uniform int first_instance;
#endif

// The remainder whose sign follows the dividend (GLSL's mod floors).
float trunc_mod(float a, float b) {
    return a - b * trunc(a / b);
}

vec2 unit_vertex(int vertex_id) {
    return vec2(float(vertex_id & 1), 0.5 * float(vertex_id & 2));
}

#ifdef VERTEX_STAGE
// A record is drawn as two triangles over four indexed vertices: an index's low two bits
// pick the corner, the bits above them the record after `first_instance`.
int record_index() {
    return first_instance + (gl_VertexID >> 2);
}

vec2 record_corner() {
    return unit_vertex(gl_VertexID & 3);
}
#endif

vec4 to_device_position_impl(vec2 position) {
    vec2 device_position = position / globals.viewport_size * vec2(2.0, -2.0) + vec2(-1.0, 1.0);
    return vec4(device_position, 0.0, 1.0);
}

vec4 to_device_position(vec2 unit_vertex, Bounds bounds) {
    return to_device_position_impl(unit_vertex * bounds.size + bounds.origin);
}

vec4 distance_from_clip_rect_impl(vec2 position, Bounds clip_bounds) {
    vec2 tl = position - clip_bounds.origin;
    vec2 br = clip_bounds.origin + clip_bounds.size - position;
    return vec4(tl.x, br.x, tl.y, br.y);
}

vec4 distance_from_clip_rect(vec2 unit_vertex, Bounds bounds, Bounds clip_bounds) {
    return distance_from_clip_rect_impl(unit_vertex * bounds.size + bounds.origin, clip_bounds);
}

// A pixel centred on the mask's edge is kept. The distances are interpolated across the
// primitive, which puts such a centre a rounding error to either side of the edge: the
// margin keeps it on the inside wherever the primitive's corners lie.
bool is_clipped(vec4 clip_distances) {
    return any(lessThan(clip_distances, vec4(-1.0 / 1024.0)));
}

vec4 hsla_to_rgba(Hsla hsla) {
    float h = hsla.h * 6.0;
    float s = hsla.s;
    float l = hsla.l;
    float a = hsla.a;

    float c = (1.0 - abs(2.0 * l - 1.0)) * s;
    float x = c * (1.0 - abs(trunc_mod(h, 2.0) - 1.0));
    float m = l - c / 2.0;
    vec3 color = vec3(m);

    if (h >= 0.0 && h < 1.0) {
        color += vec3(c, x, 0.0);
    } else if (h >= 1.0 && h < 2.0) {
        color += vec3(x, c, 0.0);
    } else if (h >= 2.0 && h < 3.0) {
        color += vec3(0.0, c, x);
    } else if (h >= 3.0 && h < 4.0) {
        color += vec3(0.0, x, c);
    } else if (h >= 4.0 && h < 5.0) {
        color += vec3(x, 0.0, c);
    } else {
        color += vec3(c, 0.0, x);
    }
    return vec4(color, a);
}

vec3 srgb_to_linear(vec3 srgb) {
    bvec3 cutoff = lessThan(srgb, vec3(0.04045));
    vec3 higher = pow((srgb + vec3(0.055)) / vec3(1.055), vec3(2.4));
    vec3 lower = srgb / vec3(12.92);
    return mix(higher, lower, cutoff);
}

vec3 linear_to_srgb(vec3 linear) {
    bvec3 cutoff = lessThan(linear, vec3(0.0031308));
    vec3 higher = vec3(1.055) * pow(linear, vec3(1.0 / 2.4)) - vec3(0.055);
    vec3 lower = linear * vec3(12.92);
    return mix(higher, lower, cutoff);
}

vec4 srgba_to_linear(vec4 color) {
    return vec4(srgb_to_linear(color.rgb), color.a);
}

vec4 linear_to_srgba(vec4 color) {
    return vec4(linear_to_srgb(color.rgb), color.a);
}

vec4 linear_srgb_to_oklab(vec4 color) {
    float l = 0.4122214708 * color.r + 0.5363325363 * color.g + 0.0514459929 * color.b;
    float m = 0.2119034982 * color.r + 0.6806995451 * color.g + 0.1073969566 * color.b;
    float s = 0.0883024619 * color.r + 0.2817188376 * color.g + 0.6299787005 * color.b;
    float l_ = pow(l, 1.0 / 3.0);
    float m_ = pow(m, 1.0 / 3.0);
    float s_ = pow(s, 1.0 / 3.0);
    return vec4(0.2104542553 * l_ + 0.7936177850 * m_ - 0.0040720468 * s_,
                1.9779984951 * l_ - 2.4285922050 * m_ + 0.4505937099 * s_,
                0.0259040371 * l_ + 0.7827717662 * m_ - 0.8086757660 * s_, color.a);
}

vec4 oklab_to_linear_srgb(vec4 color) {
    float l_ = color.r + 0.3963377774 * color.g + 0.2158037573 * color.b;
    float m_ = color.r - 0.1055613458 * color.g - 0.0638541728 * color.b;
    float s_ = color.r - 0.0894841775 * color.g - 1.2914855480 * color.b;
    float l = l_ * l_ * l_;
    float m = m_ * m_ * m_;
    float s = s_ * s_ * s_;
    return vec4(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
                -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
                -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s, color.a);
}

// A background converted once per vertex, so that fragments only interpolate.
struct GradientColor {
    vec4 solid;
    vec4 color0;
    vec4 color1;
};

GradientColor prepare_gradient_color(Background background) {
    GradientColor result = GradientColor(vec4(0.0), vec4(0.0), vec4(0.0));
    if (background.tag == 0u || background.tag == 2u || background.tag == 3u) {
        result.solid = hsla_to_rgba(background.solid);
    } else if (background.tag == 1u) {
        result.color0 = hsla_to_rgba(background.colors[0].color);
        result.color1 = hsla_to_rgba(background.colors[1].color);
        if (background.color_space == 0u) {
            result.color0 = linear_to_srgba(result.color0);
            result.color1 = linear_to_srgba(result.color1);
        } else if (background.color_space == 1u) {
            result.color0 = linear_srgb_to_oklab(result.color0);
            result.color1 = linear_srgb_to_oklab(result.color1);
        }
    }
    return result;
}

// What the fragment stage needs of a background besides its prepared colours.
struct BackgroundParams {
    uint tag;
    uint color_space;
    float gradient_angle_or_pattern_height;
    float percentage0;
    float percentage1;
};

BackgroundParams background_params(Background background) {
    return BackgroundParams(background.tag, background.color_space, background.gradient_angle_or_pattern_height,
                            background.colors[0].percentage, background.colors[1].percentage);
}

vec4 gradient_color(BackgroundParams background, vec2 position, Bounds bounds, GradientColor prepared) {
    vec4 background_color = vec4(0.0);
    if (background.tag == 0u) {
        background_color = prepared.solid;
    } else if (background.tag == 1u) {
        float radians = (trunc_mod(background.gradient_angle_or_pattern_height, 360.0) - 90.0) * (M_PI_F / 180.0);
        vec2 direction = vec2(cos(radians), sin(radians));
        if (bounds.size.x > bounds.size.y) {
            direction.y *= bounds.size.y / bounds.size.x;
        } else {
            direction.x *= bounds.size.x / bounds.size.y;
        }
        vec2 center = bounds.origin + bounds.size / 2.0;
        vec2 center_to_point = position - center;
        float t = dot(center_to_point, direction) / length(direction);
        if (abs(direction.x) > abs(direction.y)) {
            t = (t + bounds.size.x / 2.0) / bounds.size.x;
        } else {
            t = (t + bounds.size.y / 2.0) / bounds.size.y;
        }
        t = clamp((t - background.percentage0) / (background.percentage1 - background.percentage0), 0.0, 1.0);
        vec4 mixed = mix(prepared.color0, prepared.color1, t);
        if (background.color_space == 0u) {
            background_color = srgba_to_linear(mixed);
        } else if (background.color_space == 1u) {
            background_color = oklab_to_linear_srgb(mixed);
        }
    } else if (background.tag == 2u) {
        float v = background.gradient_angle_or_pattern_height;
        float pattern_width = (v / 65535.0) / 255.0;
        float pattern_interval = trunc_mod(v, 65535.0) / 255.0;
        float pattern_height = pattern_width + pattern_interval;
        float stripe_angle = M_PI_F / 4.0;
        float pattern_period = pattern_height * sin(stripe_angle);
        vec2 q = position - bounds.origin;
        float x = cos(stripe_angle) * q.x + sin(stripe_angle) * q.y;
        float u = trunc_mod(x, pattern_period);
        float dist = min(u, pattern_period - u) - pattern_period * (pattern_width / pattern_height) / 2.0;
        background_color = prepared.solid;
        background_color.a *= clamp(0.5 - dist, 0.0, 1.0);
    } else if (background.tag == 3u) {
        float size = background.gradient_angle_or_pattern_height;
        vec2 q = position - bounds.origin;
        float k = trunc_mod(floor(q.x / size) + floor(q.y / size), 2.0);
        background_color = prepared.solid;
        background_color.a *= clamp(k, 0.0, 1.0);
    }
    return background_color;
}

float pick_corner_radius(vec2 center_to_point, Corners radii) {
    if (center_to_point.x < 0.0) {
        return center_to_point.y < 0.0 ? radii.top_left : radii.bottom_left;
    }
    return center_to_point.y < 0.0 ? radii.top_right : radii.bottom_right;
}

float quad_sdf_impl(vec2 corner_center_to_point, float corner_radius) {
    if (corner_radius == 0.0) {
        return max(corner_center_to_point.x, corner_center_to_point.y);
    }
    float signed_distance_to_inset_quad =
        length(max(vec2(0.0), corner_center_to_point)) + min(0.0, max(corner_center_to_point.x, corner_center_to_point.y));
    return signed_distance_to_inset_quad - corner_radius;
}

// Positive outside the rounded rectangle, negative inside.
float quad_sdf(vec2 point, Bounds bounds, Corners corner_radii) {
    vec2 half_size = bounds.size / 2.0;
    vec2 center = bounds.origin + half_size;
    vec2 center_to_point = point - center;
    float corner_radius = pick_corner_radius(center_to_point, corner_radii);
    vec2 corner_to_point = abs(center_to_point) - half_size;
    vec2 corner_center_to_point = corner_to_point + corner_radius;
    return quad_sdf_impl(corner_center_to_point, corner_radius);
}

vec4 blend_color(vec4 color, float alpha_factor) {
    float alpha = color.a * alpha_factor;
    float multiplier = globals.premultiplied_alpha != 0u ? alpha : 1.0;
    return vec4(color.rgb * multiplier, alpha);
}

// `above` composited over `below`; fully transparent stays transparent instead of 0 / 0.
vec4 over(vec4 below, vec4 above) {
    float alpha = above.a + below.a * (1.0 - above.a);
    if (alpha <= 0.0) {
        return vec4(0.0);
    }
    vec3 color = (above.rgb * above.a + below.rgb * below.a * (1.0 - above.a)) / alpha;
    return vec4(color, alpha);
}

float gaussian(float x, float sigma) {
    return exp(-(x * x) / (2.0 * sigma * sigma)) / (sqrt(2.0 * M_PI_F) * sigma);
}

vec2 erf(vec2 v) {
    vec2 s = sign(v);
    vec2 a = abs(v);
    vec2 r1 = 1.0 + (0.278393 + (0.230389 + (0.000972 + 0.078108 * a) * a) * a) * a;
    vec2 r2 = r1 * r1;
    return s - s / (r2 * r2);
}

float blur_along_x(float x, float y, float sigma, float corner, vec2 half_size) {
    float delta = min(half_size.y - corner - abs(y), 0.0);
    float curved = half_size.x - corner + sqrt(max(0.0, corner * corner - delta * delta));
    vec2 integral = 0.5 + 0.5 * erf((x + vec2(-curved, curved)) * (sqrt(0.5) / sigma));
    return integral.y - integral.x;
}

// Glyph coverage corrected for the text's brightness: only light text on dark gets contrast.
float apply_contrast_and_gamma_correction(float sample_value, vec3 color, float enhanced_contrast_factor,
                                          vec4 gamma_ratios) {
    float brightness = dot(color, vec3(0.30, 0.59, 0.11));
    float contrast = enhanced_contrast_factor * clamp(4.0 * (0.75 - brightness), 0.0, 1.0);
    float a = sample_value * (contrast + 1.0) / (sample_value * contrast + 1.0);
    float correction = (gamma_ratios.x * brightness + gamma_ratios.y) * a + (gamma_ratios.z * brightness + gamma_ratios.w);
    return a + a * (1.0 - a) * correction;
}

vec3 apply_contrast_and_gamma_correction3(vec3 sample_value, vec3 color, float enhanced_contrast_factor,
                                          vec4 gamma_ratios) {
    float brightness = dot(color, vec3(0.30, 0.59, 0.11));
    float contrast = enhanced_contrast_factor * clamp(4.0 * (0.75 - brightness), 0.0, 1.0);
    vec3 a = sample_value * (contrast + 1.0) / (sample_value * contrast + 1.0);
    vec3 correction = (gamma_ratios.x * color + gamma_ratios.y) * a + (gamma_ratios.z * color + gamma_ratios.w);
    return a + a * (1.0 - a) * correction;
}

#ifdef VERTEX_STAGE
#define VARYING out
#else
#define VARYING in
#endif
