// The non-inline parts of our maths: smoothing, quaternions from angles, axes and directions,
// Euler angles in degrees (Z, then X, then Y, left-handed), and 4x4 matrices (column-major).
// Float precision throughout; no SIMD.
#include "engine/core/Math.h"

namespace engine {

// Moves current towards target like a critically damped spring and updates velocity, which the
// caller keeps between calls. With dt 0, x and temp are 0 and e is 1, so current is returned and
// velocity is unchanged.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt, float maxSpeed) {
    // The floor keeps omega finite when smoothTime is zero or negative.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * dt;
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float original = target;
    float maxChange = maxSpeed * smoothTime;
    // Speed is limited by pulling the goal closer. From 0 to 10 with maxSpeed 1 and smoothTime 1,
    // change goes from -10 to -1 and this step aims at 1 instead of 10.
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // The real target, not the shortened one, decides whether the step arrived or overshot. If so,
    // the result lands exactly on it and velocity becomes 0, which prevents oscillation.
    if ((original - current > 0.0f) == (out > original)) {
        out = original;
        velocity = dt > 0 ? (out - original) / dt : 0.0f;
    }
    return out;
}

// Same spring as the scalar form, but the limit and the overshoot test work on the whole vector,
// so the axes are not clamped separately.
Vec3 SmoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float dt, float maxSpeed) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * dt;
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    Vec3 change = current - target;
    Vec3 original = target;
    float maxChange = maxSpeed * smoothTime;
    float sq = change.SqrLength();
    // Shortens change to maxChange while keeping its direction. The division is reached only when
    // sq is above zero.
    if (sq > maxChange * maxChange) change = change / std::sqrt(sq) * maxChange;
    target = current - change;
    Vec3 temp = (velocity + change * omega) * dt;
    velocity = (velocity - temp * omega) * e;
    Vec3 out = target + (change + temp) * e;
    // A positive dot product means out lies beyond the target as seen from current.
    if (Dot(original - current, out - original) > 0) {
        out = original;
        velocity = dt > 0 ? (out - original) / dt : Vec3{};
    }
    return out;
}

// A quaternion stores the half angle: 90 degrees about Y gives h = 45 degrees and (0, 0.707, 0,
// 0.707).
Quat Quat::AngleAxis(float degrees, Vec3 axis) {
    Vec3 a = axis.Normalized();
    float h = degrees * kDeg2Rad * 0.5f;
    float s = std::sin(h);
    return {a.x * s, a.y * s, a.z * s, std::cos(h)};
}

// EulerAngles() takes angles apart in this same order, so the two must change together.
Quat Quat::Euler(float xDeg, float yDeg, float zDeg) {
    // Applied about Z first, then X, then Y: q = qy * qx * qz.
    return AngleAxis(yDeg, {0, 1, 0}) * AngleAxis(xDeg, {1, 0, 0}) * AngleAxis(zDeg, {0, 0, 1});
}

Quat Quat::Normalized() const {
    float l = std::sqrt(x * x + y * y + z * z + w * w);
    // A quaternion of almost no length holds no rotation; identity avoids dividing by zero.
    if (l < 1e-8f) return Identity();
    return {x / l, y / l, z / l, w / l};
}

// The axes must be unit length and perpendicular, as LookRotation prepares them. Each branch
// divides by a component known to be large, so s stays well away from zero. A half turn about Y
// has diagonal (-1, 1, -1) and trace -1, so the third branch runs with s = 4 and gives y = 1.
static Quat FromAxes(Vec3 r, Vec3 u, Vec3 f) {
    // Columns of the rotation matrix are the rotated X, Y and Z axes.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quat q;
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

// Builds right and up around forward, which is kept exactly; up is only a hint and is made
// perpendicular.
Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
    Vec3 f = forward.Normalized();
    if (f.SqrLength() < 1e-10f) return Identity();
    Vec3 r = Cross(up, f);
    // The cross product is also this small when up itself is nearly zero, so that case takes the
    // fallback too. For a vertical forward the fallback uses -Z: forward (0, 1, 0) then gets right
    // (1, 0, 0).
    if (r.SqrLength() < 1e-10f) {
        // Up parallel to forward: pick any perpendicular right axis.
        r = Cross(std::fabs(f.y) < 0.99f ? Vec3{0, 1, 0} : Vec3{0, 0, -1}, f);
    }
    r = r.Normalized();
    Vec3 u = Cross(f, r);
    return FromAxes(r, u, f);
}

Quat Quat::FromToRotation(Vec3 from, Vec3 to) {
    Vec3 a = from.Normalized(), b = to.Normalized();
    float d = Dot(a, b);
    if (d > 0.999999f) return Identity();
    // For opposite directions the cross product vanishes and gives no axis, so a half turn about
    // any perpendicular one is used. Y replaces X when a lies along X.
    if (d < -0.999999f) {
        Vec3 axis = Cross({1, 0, 0}, a);
        if (axis.SqrLength() < 1e-6f) axis = Cross({0, 1, 0}, a);
        return AngleAxis(180, axis);
    }
    // The cross product has length sin and 1 + d is 1 + cos, so normalizing yields the half-angle
    // quaternion without trigonometry. From X to Y gives (0, 0, 1, 1), which is 90 degrees about
    // Z.
    Vec3 c = Cross(a, b);
    return Quat{c.x, c.y, c.z, 1 + d}.Normalized();
}

// Brings an angle into 0 up to but not including 360: -90 becomes 270. Values just under 360, such
// as a tiny negative angle after the addition, become 0.
static float Wrap360(float deg) {
    float v = std::fmod(deg, 360.0f);
    if (v < 0) v += 360.0f;
    if (v >= 359.9999f) v = 0;
    return v;
}

// X comes from asin, so it lies within 90 degrees of zero before wrapping. Other inputs return as
// an equivalent triple: Euler(100, 0, 0) reads back as about (80, 180, 180).
Vec3 Quat::EulerAngles() const {
    Quat q = Normalized();
    // Rotation matrix entries needed for R = Ry * Rx * Rz.
    float r02 = 2 * (q.x * q.z + q.w * q.y);
    float r22 = 1 - 2 * (q.x * q.x + q.y * q.y);
    float r12 = 2 * (q.y * q.z - q.w * q.x);
    float r10 = 2 * (q.x * q.y + q.w * q.z);
    float r11 = 1 - 2 * (q.x * q.x + q.z * q.z);
    float r20 = 2 * (q.x * q.z - q.w * q.y);
    float r00 = 1 - 2 * (q.y * q.y + q.z * q.z);
    // Rounding can push the sine slightly past 1, where asin would return NaN.
    float sx = Clamp(-r12, -1, 1);
    float ex, ey, ez;
    // Near straight up or down, Y and Z turn about the same axis and cannot be told apart, so Z is
    // set to 0 and Y takes the whole turn.
    if (std::fabs(sx) > 0.99999f) {
        ex = std::asin(sx);
        ez = 0;
        ey = std::atan2(-r20, r00);
    } else {
        ex = std::asin(sx);
        ey = std::atan2(r02, r22);
        ez = std::atan2(r10, r11);
    }
    return {Wrap360(ex * kRad2Deg), Wrap360(ey * kRad2Deg), Wrap360(ez * kRad2Deg)};
}

float Angle(Quat a, Quat b) {
    // The absolute value is needed because q and -q are the same rotation; the result never
    // exceeds 180 degrees.
    float d = std::fabs(Dot(a.Normalized(), b.Normalized()));
    // The cut-off reports angles below roughly 0.16 degrees as exactly 0, which makes
    // RotateTowards finish on its goal.
    return d > 0.999999f ? 0.0f : 2.0f * std::acos(std::min(d, 1.0f)) * kRad2Deg;
}

// Expects unit quaternions, since the dot product is used directly as a cosine.
Quat Slerp(Quat a, Quat b, float t) {
    t = Clamp01(t);
    float d = Dot(a, b);
    // Negating b keeps its rotation but selects the shorter arc.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // For nearly equal rotations sin(th) approaches zero, so a normalized linear blend replaces
    // the division.
    if (d > 0.9995f) {
        return Quat{Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t), Lerp(a.w, b.w, t)}.Normalized();
    }
    float th = std::acos(d);
    float s = std::sin(th);
    float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
    return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.Normalized();
}

Quat RotateTowards(Quat from, Quat to, float maxDegrees) {
    float angle = Angle(from, to);
    if (angle < 1e-5f) return to;
    // Two rotations 90 degrees apart with maxDegrees 30 give a fraction of 1/3. The cap prevents
    // overshoot, and Slerp clamps a negative fraction to 0.
    return Slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

// Signed shortest turn, above -180 and up to 180: from 350 to 10 the remainder -340 becomes 20,
// and from 10 to 350 it is -20.
float DeltaAngle(float current, float target) {
    float d = std::fmod(target - current, 360.0f);
    if (d < 0) d += 360.0f;
    if (d > 180.0f) d -= 360.0f;
    return d;
}

// Writes only the fourth column, so it depends on a default Mat4 being identity.
Mat4 Mat4::Translation(Vec3 t) {
    Mat4 r;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

// Scales first, then rotates, then translates: the first three columns are the rotated axes times
// their scale.
Mat4 Mat4::TRS(Vec3 t, Quat q, Vec3 s) {
    Vec3 rx = q * Vec3{1, 0, 0} * s.x, ry = q * Vec3{0, 1, 0} * s.y, rz = q * Vec3{0, 0, 1} * s.z;
    Mat4 r;
    r.m[0] = rx.x;
    r.m[1] = rx.y;
    r.m[2] = rx.z;
    r.m[3] = 0;
    r.m[4] = ry.x;
    r.m[5] = ry.y;
    r.m[6] = ry.z;
    r.m[7] = 0;
    r.m[8] = rz.x;
    r.m[9] = rz.y;
    r.m[10] = rz.z;
    r.m[11] = 0;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    r.m[15] = 1;
    return r;
}

// Looks along +Z, with depth n mapped to -1 and f to 1 after the divide by w. n and f must differ
// and aspect must not be zero.
Mat4 Mat4::Perspective(float fovYDeg, float aspect, float n, float f) {
    float t = 1.0f / std::tan(fovYDeg * kDeg2Rad * 0.5f);
    Mat4 r;
    for (float& v : r.m) v = 0;
    r.at(0, 0) = t / aspect;
    r.at(1, 1) = t;
    r.at(2, 2) = (f + n) / (f - n);
    r.at(2, 3) = -2 * f * n / (f - n);
    // Copies view-space z into w, which MultiplyPoint later divides by.
    r.at(3, 2) = 1;
    return r;
}

// Maps each range linearly to -1..1: with l = 0 and rr = 800, x = 800 gives 2 - 1 = 1. An empty
// range would divide by zero.
Mat4 Mat4::Ortho(float l, float rr, float b, float t, float n, float f) {
    Mat4 r;
    r.at(0, 0) = 2 / (rr - l);
    r.at(1, 1) = 2 / (t - b);
    r.at(2, 2) = 2 / (f - n);
    r.at(0, 3) = -(rr + l) / (rr - l);
    r.at(1, 3) = -(t + b) / (t - b);
    r.at(2, 3) = -(f + n) / (f - n);
    return r;
}

// The right-hand matrix acts first on a vector.
Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int rr = 0; rr < 4; ++rr) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += at(rr, k) * o.at(k, c);
            r.at(rr, c) = s;
        }
    return r;
}

Vec4 Mat4::operator*(Vec4 v) const {
    return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z + at(0, 3) * v.w,
            at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z + at(1, 3) * v.w,
            at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z + at(2, 3) * v.w,
            at(3, 0) * v.x + at(3, 1) * v.y + at(3, 2) * v.z + at(3, 3) * v.w};
}

Vec3 Mat4::MultiplyPoint(Vec3 p) const {
    Vec4 r = *this * Vec4{p.x, p.y, p.z, 1};
    // Keeps the perspective divide finite for points whose w is practically zero.
    float w = std::fabs(r.w) > 1e-12f ? r.w : 1e-12f;
    return {r.x / w, r.y / w, r.z / w};
}

Vec3 Mat4::MultiplyVector(Vec3 v) const {
    // With w = 0 translation drops out, while rotation and scale still apply.
    Vec4 r = *this * Vec4{v.x, v.y, v.z, 0};
    return {r.x, r.y, r.z};
}

// General inverse by cofactors, so it also handles projections. inv holds the cofactors already
// transposed, and must be complete before the final scaling.
Mat4 Mat4::Inverse() const {
    const float* a = m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
              a[8] * a[2] * a[5];
    // Reuses the first row of inv against the first column of the matrix instead of computing the
    // determinant separately.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Mat4 r;
    // A nearly singular matrix yields a default Mat4 instead of infinities. The limit is absolute:
    // a uniform scale of 1e-7 has determinant 1e-21 and already falls below it.
    if (std::fabs(det) < 1e-20f) return r;
    det = 1.0f / det;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * det;
    return r;
}

}  // namespace engine
