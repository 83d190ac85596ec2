// Vectors, quaternions, colours and matrices for the engine and the game.
// Space is left-handed: Y up, X right, Z forward; a positive yaw turns +Z toward +X.
// Euler angles are degrees applied about Z, then X, then Y. Matrices are column-major.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

// Provides the value types and arithmetic with which positions, rotations, tints and projections
// are computed, with the short operations inline and the longer ones only declared. Angles in
// degrees become quaternions, which turn vectors directly or join a translation and a scale in a
// matrix. The types hold plain floats and share no state; the one value carried between calls is
// the spring velocity, which the caller keeps. Quaternion inversion and vector rotation rely on
// unit length, and the interpolation helpers defined here accept factors outside 0 to 1.
constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    Vec2& operator+=(Vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(Vec2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr bool operator==(const Vec2&) const = default;
    float Length() const { return std::sqrt(x * x + y * y); }
    Vec2 Normalized() const {
        float l = Length();
        // Very short vectors give zero instead of a huge or NaN result from the division, so the
        // result has length 1 or 0. For example (3, 4) has length 5 and gives (0.6, 0.8).
        return l > 1e-5f ? *this / l : Vec2{};
    }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3& operator+=(Vec3 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vec3& operator-=(Vec3 o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr bool operator==(const Vec3&) const = default;
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    // Skips the square root, so compare it with a squared distance: within 5 units means at most
    // 25.
    constexpr float SqrLength() const { return x * x + y * y + z * z; }
    Vec3 Normalized() const {
        float l = Length();
        return l > 1e-5f ? *this / l : Vec3{};
    }
    static constexpr Vec3 Zero() { return {0, 0, 0}; }
    static constexpr Vec3 One() { return {1, 1, 1}; }
    static constexpr Vec3 Up() { return {0, 1, 0}; }
    static constexpr Vec3 Forward() { return {0, 0, 1}; }
    static constexpr Vec3 Right() { return {1, 0, 0}; }
};
inline constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }
inline constexpr float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Operand order matters, as swapping the two negates the result. Up cross Forward gives (1, 0, 0),
// which is Right.
inline constexpr Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline constexpr Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float Distance(Vec3 a, Vec3 b) { return (a - b).Length(); }
// The factor is not clamped: from 0 to 10, a t of 1.5 gives 15. Pass it through Clamp01 first
// where overshoot is unwanted.
inline constexpr float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline constexpr Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline constexpr float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
// Needs lo <= hi. A NaN fails both comparisons and comes back unchanged.
inline constexpr float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline Vec3 MoveTowards(Vec3 current, Vec3 target, float maxDelta) {
    Vec3 d = target - current;
    float l = d.Length();
    // Returning target itself makes arrival exact: from 0 to 10 in steps of 3 the distances are 3,
    // 6, 9, then 10. The second test prevents a division by zero when the points coincide and
    // maxDelta is negative.
    if (l <= maxDelta || l < 1e-7f) return target;
    return current + d / l * maxDelta;
}
inline float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}
// Critically damped spring toward target (the classic game-programming smooth damp).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = INFINITY);
// The velocity is the spring's memory between calls, so each smoothed value needs its own variable
// that lives from frame to frame.
Vec3 SmoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float deltaTime,
                float maxSpeed = INFINITY);
// Round half to even, as designers' layout counts expect.
inline int RoundToInt(float v) { return static_cast<int>(std::nearbyint(v)); }

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quat Identity() { return {0, 0, 0, 1}; }
    static Quat AngleAxis(float degrees, Vec3 axis);
    // Degrees; applied about Z, then X, then Y.
    static Quat Euler(float xDeg, float yDeg, float zDeg);
    // Components are passed in x, y, z order, which differs from the order in which the turns are
    // applied.
    static Quat Euler(Vec3 deg) { return Euler(deg.x, deg.y, deg.z); }
    // Rotation whose +Z is forward and whose +Y leans toward up; zero forward gives identity.
    static Quat LookRotation(Vec3 forward, Vec3 up = Vec3::Up());
    static Quat FromToRotation(Vec3 from, Vec3 to);
    // Because of this range a turn of -10 about one axis reads back as 350, so don't compare the
    // results with signed limits directly.
    Vec3 EulerAngles() const;  // degrees in [0, 360)
    // This is the conjugate, which equals the inverse only at unit length.
    Quat Inverse() const { return {-x, -y, -z, w}; }
    Quat Normalized() const;
    // The right operand acts first: (a * b) * v equals a * (b * v). Swapping the operands
    // generally gives another rotation.
    constexpr Quat operator*(Quat q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
                w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    // Rotates without building a matrix and needs a unit quaternion. For a yaw of 90 degrees, (0,
    // 0.707, 0, 0.707), and v = (0, 0, 1), t is (1.414, 0, 0); the sum v + (1, 0, 0) + (0, 0, -1)
    // is (1, 0, 0).
    Vec3 operator*(Vec3 v) const {
        Vec3 u{x, y, z};
        Vec3 t = Cross(u, v) * 2.0f;
        return v + t * w + Cross(u, t);
    }
    // Compares components exactly, so q and its negation differ here although they describe the
    // same rotation.
    constexpr bool operator==(const Quat&) const = default;
};
// For unit quaternions this is the cosine of half the angle between them, up to sign; 90 degrees
// apart gives about 0.707 in magnitude.
inline float Dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
float Angle(Quat a, Quat b);  // degrees between two rotations
Quat Slerp(Quat a, Quat b, float t);
Quat RotateTowards(Quat from, Quat to, float maxDegrees);
float DeltaAngle(float current, float target);  // shortest signed difference in degrees

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
};
// Alpha is blended like the other channels, without premultiplying. Halfway from Clear to White is
// therefore half-transparent grey, not half-transparent white.
inline constexpr Color Lerp(Color a, Color b, float t) {
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

// Column-major 4x4 matrix: m[col * 4 + row].
struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static Mat4 Identity() { return {}; }
    static Mat4 TRS(Vec3 t, Quat r, Vec3 s);
    static Mat4 Translation(Vec3 t);
    // Left-handed view space (+Z into the screen) to OpenGL clip space.
    static Mat4 Perspective(float fovYDeg, float aspect, float nearZ, float farZ);
    static Mat4 Ortho(float left, float right, float bottom, float top, float nearZ, float farZ);
    Mat4 operator*(const Mat4& o) const;
    Vec4 operator*(Vec4 v) const;
    Vec3 MultiplyPoint(Vec3 p) const;   // with perspective divide
    Vec3 MultiplyVector(Vec3 v) const;  // no translation
    Mat4 Inverse() const;
    // Indices are not checked: at(0, 3) is m[12], but at(4, 0) silently lands on m[4], the top of
    // the next column.
    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }
};

}  // namespace engine
