// The .glb reader on tinygltf: every index, offset and count is checked against its buffer before
// it is read, so a hostile file is refused, never read out of bounds. glTF is right-handed and
// ours left-handed: Z is mirrored, and each triangle's last two corners swapped, since a mirror
// keeps glTF's counter-clockwise fronts counter-clockwise on screen and ours are clockwise.
// Images decode through our own decoder; nothing outside the file is opened.
#include <fstream>

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_FS
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <stb_image.h>
#include <tiny_gltf.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/platform/Logger.h"
#include "engine/render/Model.h"
#include "engine/render/RenderScene.h"

namespace engine {

namespace gl = tinygltf;

namespace {

// tinygltf's image hook, left empty on purpose: it hands over a picture's bytes without
// checking them against the buffer, so pictures are decoded later from their checked view.
bool DeferImage(gl::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
    // Reporting success keeps tinygltf from failing the whole file over a picture it has not
    // decoded. Material decodes the pictures that parts use.
    return true;
}

// A picture's bytes: the header's size first (a small file may claim a huge picture), then the
// decoder. Empty with *why on failure.
std::optional<Image> DecodePicture(std::string_view bytes, int maxSide, std::string& why) {
    int w = 0, h = 0, channels = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // stb_image takes the length as an int, so a larger size would not survive the casts below.
    if (bytes.size() > size_t(INT32_MAX)) {
        why = "is too large";
        return std::nullopt;
    }
    // A header that stb_image cannot read is not refused here; it goes on to the decoder, which
    // supplies the reason.
    if (stbi_info_from_memory(data, int(bytes.size()), &w, &h, &channels) && (w > maxSide || h > maxSide)) {
        why = "is larger than " + std::to_string(maxSide);
        return std::nullopt;
    }
    std::string reason;
    auto img = DecodeImage(bytes, &reason);
    if (!img) {
        why = "does not decode: " + reason;
        return std::nullopt;
    }
    // Repeated on the decoded size, since the test above is skipped when the header could not be
    // read.
    if (img->width > maxSide || img->height > maxSide) {
        why = "is larger than " + std::to_string(maxSide);
        return std::nullopt;
    }
    return img;
}

// The node's local transform, still in glTF's right-handed space. The mirror to our space comes
// later, in Vertices, after all parent transforms are applied.
Mat4 NodeMatrix(const gl::Node& n) {
    Mat4 m;
    if (n.matrix.size() == 16) {
        // A full matrix takes precedence over separate translation, rotation and scale. It is
        // copied index by index, so Mat4 has to share glTF's column-major order.
        for (int i = 0; i < 16; ++i) m.m[i] = float(n.matrix[size_t(i)]);
        return m;
    }
    Vec3 t{0, 0, 0}, s{1, 1, 1};
    Quat r = Quat::Identity();
    // tinygltf leaves these arrays empty when the file omits them, and the identity values above
    // then stand.
    if (n.translation.size() == 3) t = {float(n.translation[0]), float(n.translation[1]), float(n.translation[2])};
    if (n.scale.size() == 3) s = {float(n.scale[0]), float(n.scale[1]), float(n.scale[2])};
    // Normalised because a quaternion off unit length would not give a pure rotation.
    if (n.rotation.size() == 4)
        r = Quat{float(n.rotation[0]), float(n.rotation[1]), float(n.rotation[2]), float(n.rotation[3])}.Normalized();
    return Mat4::TRS(t, r, s);
}

}  // namespace

// Walks the scene's nodes and turns each triangle primitive into a part.
class ModelReader {
public:
    // All four are kept as references, so they must outlive the reader; Parse holds them for the
    // whole read.
    ModelReader(const gl::Model& doc, const ModelLimits& limits, Model& out, std::string& error)
        : doc_(doc), limits_(limits), out_(out), error_(error) {}

    // Fills the model part by part and stops at the first failure with the reason in error_. The
    // model may then be half filled, so the caller must discard it, as Parse does.
    bool Read() {
        std::vector<int> roots;
        if (!doc_.scenes.empty()) {
            // A file that names no default scene has -1 here and gets its first scene.
            int s = doc_.defaultScene >= 0 ? doc_.defaultScene : 0;
            if (s >= int(doc_.scenes.size())) return Fail("default scene " + std::to_string(s) + " does not exist");
            roots = doc_.scenes[size_t(s)].nodes;
        } else {
            for (int i = 0; i < int(doc_.nodes.size()); ++i) roots.push_back(i);
        }
        for (int r : roots)
            if (!Node(r, Mat4::Identity(), 0)) return false;
        if (out_.parts_.empty()) return Fail("no triangles");
        // Runs only after every node has been read, as the model's box and radius cover all parts.
        Finish();
        return true;
    }

private:
    // Returns false so that a check can record its reason and leave in one statement; callers pass
    // the false upwards without touching the message.
    bool Fail(const std::string& why) {
        error_ = why;
        return false;
    }

    // Reads a node's own mesh, then its children, handing down the combined matrix. The first
    // failure ends the whole walk.
    bool Node(int index, const Mat4& parent, int depth) {
        if (index < 0 || index >= int(doc_.nodes.size()))
            return Fail("node " + std::to_string(index) + " does not exist");
        // Also what ends a cycle: a node listing itself as a child would recurse without end, but
        // is refused on reaching depth 17 under the default limit of 16, with roots at depth 0.
        if (depth > limits_.maxNodeDepth)
            return Fail("nodes nested deeper than " + std::to_string(limits_.maxNodeDepth));
        const gl::Node& n = doc_.nodes[size_t(index)];
        if (n.skin >= 0) return Fail("skinned meshes are not supported");
        // Parent on the left, so a point passes through the node's own transform first and then
        // its ancestors'.
        Mat4 m = parent * NodeMatrix(n);
        if (n.mesh >= 0) {
            if (n.mesh >= int(doc_.meshes.size())) return Fail("mesh " + std::to_string(n.mesh) + " does not exist");
            // Transforms are baked into the vertices, so a mesh used by two nodes is read twice
            // and counts twice towards the part, vertex and index limits.
            for (const gl::Primitive& p : doc_.meshes[size_t(n.mesh)].primitives)
                if (!Primitive(p, m)) return false;
        }
        for (int c : n.children)
            if (!Node(c, m, depth + 1)) return false;
        return true;
    }

    // The bytes of an accessor, checked: element size, stride and count fit the buffer view and
    // the view fits its buffer.
    struct View {
        // Null marks an attribute the primitive does not have. Otherwise it points into the
        // document's buffer, so a view must not outlive doc_.
        const unsigned char* data = nullptr;
        // Stride is the distance in bytes from one element's start to the next, which may exceed
        // the element's size when attributes are interleaved.
        size_t stride = 0, count = 0;
        int componentType = 0, components = 0;
        bool normalized = false;
    };

    // A buffer view's bytes, checked against its buffer.
    bool ViewBytes(int view, const std::string& what, std::string_view& out) {
        // The index must not be negative, as only the upper end is tested here; Material rules out
        // negatives before calling.
        if (view >= int(doc_.bufferViews.size()))
            return Fail(what + ": buffer view " + std::to_string(view) + " does not exist");
        const gl::BufferView& bv = doc_.bufferViews[size_t(view)];
        if (bv.buffer < 0 || bv.buffer >= int(doc_.buffers.size()))
            return Fail(what + ": buffer " + std::to_string(bv.buffer) + " does not exist");
        const auto& buf = doc_.buffers[size_t(bv.buffer)].data;
        // Testing the offset first keeps the subtraction from wrapping, and subtracting avoids an
        // offset plus length that could overflow. With a 100-byte buffer and offset 8, lengths up
        // to 92 pass.
        if (bv.byteOffset > buf.size() || bv.byteLength > buf.size() - bv.byteOffset)
            return Fail(what + ": buffer view runs past its buffer");
        out = std::string_view(reinterpret_cast<const char*>(buf.data()) + bv.byteOffset, bv.byteLength);
        return true;
    }

    // Fills v only once every check has passed. After that, any element index below v.count can be
    // read at data + index * stride without further tests.
    bool Access(int index, const char* what, View& v) {
        if (index < 0 || index >= int(doc_.accessors.size()))
            return Fail(std::string(what) + ": accessor " + std::to_string(index) + " does not exist");
        const gl::Accessor& a = doc_.accessors[size_t(index)];
        // A sparse accessor keeps some values in a separate list, which reading the plain view
        // would silently miss.
        if (a.sparse.isSparse) return Fail(std::string(what) + ": sparse accessors are not supported");
        int csize = gl::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
        int ncomp = gl::GetNumComponentsInType(static_cast<uint32_t>(a.type));
        if (csize <= 0 || ncomp <= 0) return Fail(std::string(what) + ": unknown component or element type");
        if (a.bufferView < 0 || a.bufferView >= int(doc_.bufferViews.size()))
            return Fail(std::string(what) + ": buffer view " + std::to_string(a.bufferView) + " does not exist");
        const gl::BufferView& bv = doc_.bufferViews[size_t(a.bufferView)];
        if (bv.buffer < 0 || bv.buffer >= int(doc_.buffers.size()))
            return Fail(std::string(what) + ": buffer " + std::to_string(bv.buffer) + " does not exist");
        const auto& buf = doc_.buffers[size_t(bv.buffer)].data;
        // A float VEC3 takes 4 * 3 = 12 bytes. A byteStride of 0 means the elements are packed, so
        // the stride falls back to this size.
        size_t elem = size_t(csize) * size_t(ncomp);
        size_t stride = bv.byteStride ? bv.byteStride : elem;
        if (stride < elem) return Fail(std::string(what) + ": stride shorter than an element");
        if (bv.byteOffset > buf.size() || bv.byteLength > buf.size() - bv.byteOffset)
            return Fail(std::string(what) + ": buffer view runs past its buffer");
        // Must come before the range test, where count - 1 would wrap round for a count of 0.
        if (a.count == 0) return Fail(std::string(what) + ": empty accessor");
        // Caps the count before it is multiplied by the stride. It applies to every accessor; the
        // tighter vertex limit follows in Primitive.
        if (a.count > limits_.maxIndices)
            return Fail(std::string(what) + ": " + std::to_string(a.count) + " elements, too many");
        // The last element needs only its own bytes, not a full stride: three 12-byte elements at
        // stride 16 need 2 * 16 + 12 = 44 bytes, not 48.
        if (a.byteOffset > bv.byteLength || (a.count - 1) * stride + elem > bv.byteLength - a.byteOffset)
            return Fail(std::string(what) + ": " + std::to_string(a.count) + " elements run past the buffer view");
        v.data = buf.data() + bv.byteOffset + a.byteOffset;
        v.stride = stride;
        v.count = a.count;
        v.componentType = a.componentType;
        v.components = ncomp;
        v.normalized = a.normalized;
        return true;
    }

    // Component k of element i as a float (normalised integers scaled to 0..1).
    static float Read(const View& v, size_t i, int k) {
        // Neither i nor k is tested here: i must be below the view's count and k below its
        // components, which Access and the checks in Primitive establish.
        const unsigned char* p = v.data + i * v.stride;
        switch (v.componentType) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                float f;
                // Copied rather than read through a float pointer, because the file does not
                // guarantee alignment.
                std::memcpy(&f, p + 4 * k, 4);
                // NaN and infinity become 0, so one bad number in the file does not spread into
                // positions, normals and bounds.
                return std::isfinite(f) ? f : 0.0f;
            }
            // A normalised 255 reads as 1.0; without the flag it stays 255.
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return p[k] / (v.normalized ? 255.0f : 1.0f);
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t s;
                std::memcpy(&s, p + 2 * k, 2);
                return s / (v.normalized ? 65535.0f : 1.0f);
            }
            default: return 0;
        }
    }

    // Must name the same component types as the cases in Read, whose default would turn any other
    // type into zeros.
    static bool Readable(const View& v) {
        return v.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT ||
               v.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
               v.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
    }

    // Appends the triangle corners in the file's order; Primitive reverses the winding afterwards.
    // Every index written is below vertexCount, which FaceNormals relies on when it looks vertices
    // up.
    bool Indices(const gl::Primitive& p, size_t vertexCount, std::vector<uint32_t>& out) {
        if (p.indices < 0) {
            if (vertexCount % 3) return Fail("unindexed triangles not a multiple of three");
            // Without an index list, each three consecutive vertices form a triangle, so the
            // indices simply count 0, 1, 2 and on.
            for (size_t i = 0; i < vertexCount; ++i) out.push_back(uint32_t(i));
            return true;
        }
        View v;
        if (!Access(p.indices, "indices", v)) return false;
        if (v.components != 1) return Fail("indices are not scalars");
        if (v.count % 3) return Fail("index count not a multiple of three");
        out.reserve(v.count);
        for (size_t i = 0; i < v.count; ++i) {
            // Uses the stride rather than the index size, since the buffer view may space its
            // elements out.
            const unsigned char* q = v.data + i * v.stride;
            uint32_t idx;
            switch (v.componentType) {
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: idx = q[0]; break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                    uint16_t s;
                    std::memcpy(&s, q, 2);
                    idx = s;
                    break;
                }
                // Read as an unsigned integer here, because going through Read's float would round
                // values above 2^24.
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: std::memcpy(&idx, q, 4); break;
                default: return Fail("indices of an integer type are needed");
            }
            // Checked on the value from the file, before anything uses it to address a vertex.
            if (idx >= vertexCount)
                return Fail("index " + std::to_string(idx) + " past the " + std::to_string(vertexCount) + " vertices");
            out.push_back(idx);
        }
        return true;
    }

    // An absent optional attribute succeeds with an empty view, so callers test v.data. An
    // attribute that is present but invalid fails the model even when it is optional.
    bool Attribute(const gl::Primitive& p, const char* name, View& v, bool required) {
        auto it = p.attributes.find(name);
        if (it == p.attributes.end()) {
            if (required) return Fail(std::string("primitive without ") + name);
            v = View{};
            return true;
        }
        return Access(it->second, name, v);
    }

    // Checks everything about a primitive before building its vertices, and adds the part only
    // when complete. Indices come first, then the material, the winding swap, the vertices and, if
    // needed, the normals.
    bool Primitive(const gl::Primitive& p, const Mat4& m) {
        // -1 is tinygltf's unset mode, taken as glTF's default of triangles.
        if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) return Fail("only triangle lists are supported");
        if (!p.targets.empty()) return Fail("morph targets are not supported");
        // Tested before adding, so with the default limit 64 parts pass and the 65th is refused.
        if (int(out_.parts_.size()) >= limits_.maxParts)
            return Fail("more than " + std::to_string(limits_.maxParts) + " parts");
        View pos, nrm, uv, col;
        if (!Attribute(p, "POSITION", pos, true) || !Attribute(p, "NORMAL", nrm, false) ||
            !Attribute(p, "TEXCOORD_0", uv, false) || !Attribute(p, "COLOR_0", col, false))
            return false;
        if (pos.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || pos.components != 3)
            return Fail("positions must be float VEC3");
        if (nrm.data && (nrm.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || nrm.components != 3))
            return Fail("normals must be float VEC3");
        if (uv.data && (!Readable(uv) || uv.components != 2)) return Fail("texture coordinates must be VEC2");
        if (col.data && (!Readable(col) || col.components < 3)) return Fail("colours must be VEC3 or VEC4");
        // Vertices reads all attributes with the position's index, so a shorter one would be read
        // past its end.
        for (const View* v : {&nrm, &uv, &col})
            if (v->data && v->count != pos.count) return Fail("attributes of different lengths");
        // The total runs over the whole model and is tested before Vertices allocates, so many
        // small parts cannot together exceed the limit.
        if (vertices_ + pos.count > limits_.maxVertices)
            return Fail("more than " + std::to_string(limits_.maxVertices) + " vertices");
        vertices_ += pos.count;

        Model::Part part;
        if (!Indices(p, pos.count, part.mesh.indices)) return false;
        // Access limits a single index list; this limits the sum over all parts.
        if (indices_ + part.mesh.indices.size() > limits_.maxIndices) return Fail("too many indices");
        indices_ += part.mesh.indices.size();
        if (!Material(p.material, part)) return false;
        // Turns (0, 1, 2) into (0, 2, 1). It has to happen before FaceNormals, which derives the
        // outward side from the final order.
        for (size_t t = 0; t + 2 < part.mesh.indices.size(); t += 3)
            std::swap(part.mesh.indices[t + 1], part.mesh.indices[t + 2]);
        Vertices(pos, nrm, uv, col, m, part.mesh);
        // Comes after Vertices because it needs the positions already transformed and mirrored.
        if (!nrm.data) FaceNormals(part.mesh);
        out_.parts_.push_back(std::move(part));
        return true;
    }

    // Applies the node's matrix in glTF space and only then negates Z. Mirroring first would
    // combine our coordinates with a matrix meant for glTF's.
    static void Vertices(const View& pos, const View& nrm, const View& uv, const View& col, const Mat4& m,
                         MeshData& mesh) {
        // Attributes the file lacks keep the vertex defaults; colour, for one, stays white and
        // leaves the material's colour unchanged.
        mesh.vertices.resize(pos.count);
        for (size_t i = 0; i < pos.count; ++i) {
            MeshVertex& v = mesh.vertices[i];
            Vec3 p = m.MultiplyPoint({Read(pos, i, 0), Read(pos, i, 1), Read(pos, i, 2)});
            v.position = {p.x, p.y, -p.z};
            if (nrm.data) {
                Vec3 n = m.MultiplyVector({Read(nrm, i, 0), Read(nrm, i, 1), Read(nrm, i, 2)});
                float l = n.Length();
                // Dividing by the length undoes any scale in the matrix: (0, 0, 1) scaled by 2
                // becomes (0, 0, 2) and ends as (0, 0, -1). A vanishing normal becomes straight up
                // instead of dividing by almost zero.
                v.normal = l > 1e-12f ? Vec3{n.x / l, n.y / l, -n.z / l} : Vec3{0, 1, 0};
            }
            // glTF counts v from the top of the picture and our meshes count it from the bottom,
            // so 0.25 becomes 0.75.
            if (uv.data) v.uv = {Read(uv, i, 0), 1.0f - Read(uv, i, 1)};
            // A VEC3 colour carries no alpha, so the vertex counts as opaque.
            if (col.data)
                v.color = {Read(col, i, 0), Read(col, i, 1), Read(col, i, 2),
                           col.components > 3 ? Read(col, i, 3) : 1.0f};
        }
    }

    // Normals from the triangles when the file has none (flat enough for low-poly models).
    static void FaceNormals(MeshData& mesh) {
        // Sums the normals of all triangles meeting at a vertex. Shared vertices come out
        // smoothed, while vertices used by one triangle get its flat normal.
        std::vector<Vec3> acc(mesh.vertices.size(), Vec3{0, 0, 0});
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
            // Clockwise fronts in our space: this order points outwards.
            Vec3 n = Cross(mesh.vertices[b].position - mesh.vertices[a].position,
                           mesh.vertices[c].position - mesh.vertices[a].position);
            // The cross product's length is twice the triangle's area, so larger triangles weigh
            // more in the sum.
            acc[a] = acc[a] + n;
            acc[b] = acc[b] + n;
            acc[c] = acc[c] + n;
        }
        for (size_t i = 0; i < acc.size(); ++i) {
            float l = acc[i].Length();
            // Vertices that no triangle uses, or whose normals cancel out, get straight up.
            mesh.vertices[i].normal = l > 1e-12f ? acc[i] / l : Vec3{0, 1, 0};
        }
    }

    // Takes only the base colour and its texture. A primitive without a material keeps the part's
    // white and no texture, and the same holds for whatever the material leaves out.
    bool Material(int index, Model::Part& part) {
        if (index < 0) return true;
        if (index >= int(doc_.materials.size())) return Fail("material " + std::to_string(index) + " does not exist");
        const auto& pbr = doc_.materials[size_t(index)].pbrMetallicRoughness;
        if (pbr.baseColorFactor.size() == 4)
            part.color = {float(pbr.baseColorFactor[0]), float(pbr.baseColorFactor[1]), float(pbr.baseColorFactor[2]),
                          float(pbr.baseColorFactor[3])};
        int t = pbr.baseColorTexture.index;
        if (t < 0) return true;
        if (t >= int(doc_.textures.size())) return Fail("texture " + std::to_string(t) + " does not exist");
        int src = doc_.textures[size_t(t)].source;
        if (src < 0 || src >= int(doc_.images.size())) return Fail("texture " + std::to_string(t) + " has no image");
        // Keyed by image, not by glTF texture: two textures over one image share a single Texture,
        // and each picture is decoded at most once per model.
        auto found = textures_.find(src);
        if (found != textures_.end()) {
            part.texture = found->second;
            return true;
        }
        const gl::Image& img = doc_.images[size_t(src)];
        // An image given by a URI has no buffer view, so the model is refused rather than drawn
        // without its picture.
        if (img.bufferView < 0)
            return Fail("image " + std::to_string(src) + " is absent (only images inside the file are read)");
        std::string_view bytes;
        if (!ViewBytes(img.bufferView, "image " + std::to_string(src), bytes)) return false;
        std::string why;
        auto decoded = DecodePicture(bytes, limits_.maxTextureSide, why);
        if (!decoded) return Fail("image " + std::to_string(src) + " " + why);
        Image pixels = std::move(*decoded);
        part.texture = std::make_shared<Texture>(std::move(pixels));
        // An unnamed picture is called after its index, for example "image 2".
        part.texture->setName(img.name.empty() ? "image " + std::to_string(src) : img.name);
        textures_[src] = part.texture;
        return true;
    }

    void Finish() {
        // Starting from reversed infinities lets the first vertex set both ends. No part is left
        // with them, since Access refuses empty accessors and so each part has at least one
        // vertex.
        Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
        float r = 0;
        for (auto& part : out_.parts_) {
            MeshBounds b{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
            float pr = 0;
            for (auto& v : part.mesh.vertices) {
                const Vec3& p = v.position;
                b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y), std::min(b.min.z, p.z)};
                b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y), std::max(b.max.z, p.z)};
                // Distance from the origin, not from the box's centre: a part lying between x = 1
                // and x = 3 on the axis has radius 3.
                pr = std::max(pr, p.Length());
            }
            part.mesh.bounds = b;
            part.mesh.radius = pr;
            lo = {std::min(lo.x, b.min.x), std::min(lo.y, b.min.y), std::min(lo.z, b.min.z)};
            hi = {std::max(hi.x, b.max.x), std::max(hi.y, b.max.y), std::max(hi.z, b.max.z)};
            r = std::max(r, pr);
        }
        out_.bounds_ = {lo, hi};
        out_.radius_ = r;
    }

    const gl::Model& doc_;
    const ModelLimits& limits_;
    Model& out_;
    std::string& error_;
    // Running totals over all parts read so far, compared with the model-wide limits.
    size_t vertices_ = 0, indices_ = 0;
    // Decoded textures by image index, used only during reading; afterwards the parts keep their
    // textures alive through their own pointers.
    std::map<int, std::shared_ptr<Texture>> textures_;
};

size_t Model::triangleCount() const {
    size_t n = 0;
    // Divides evenly for parts that were read from a file, as Indices refuses counts that are not
    // multiples of three.
    for (auto& p : parts_) n += p.mesh.indices.size() / 3;
    return n;
}

// Works in stages: size and header, tinygltf's own parse, then ModelReader. Nothing in the result
// points into bytes or the parsed document, so both may go away afterwards.
std::shared_ptr<Model> Model::Parse(std::string_view bytes, std::string* error, const ModelLimits& limits) {
    std::string why;
    auto fail = [&](std::string reason) -> std::shared_ptr<Model> {
        // The error pointer may be null when the caller does not need the reason; on success it is
        // left untouched.
        if (error) *error = std::move(reason);
        return nullptr;
    };
    if (bytes.size() > limits.maxFileBytes)
        return fail("larger than " + std::to_string(limits.maxFileBytes) + " bytes");
    // tinygltf trusts the binary chunk's own length field less than we would like: check the
    // header against the bytes we have before handing them over.
    if (bytes.size() < 20 || bytes.substr(0, 4) != "glTF") return fail("not a binary glTF file");
    // The header holds the magic, the version at byte 4 and the total length at byte 8. The
    // 20-byte minimum above covers it plus the 8-byte header of the first chunk.
    uint32_t version = 0, total = 0;
    std::memcpy(&version, bytes.data() + 4, 4);
    std::memcpy(&total, bytes.data() + 8, 4);
    if (version != 2) return fail("glTF version " + std::to_string(version) + ", only 2 is read");
    // The match must be exact, so trailing bytes are refused just like missing ones.
    if (total != bytes.size())
        return fail("truncated or padded: the header says " + std::to_string(total) + " bytes, the file has " +
                    std::to_string(bytes.size()));

    gl::TinyGLTF loader;
    // Has to be set before loading: with stb_image support compiled out of tinygltf, this hook is
    // what receives the pictures.
    loader.SetImageLoader(DeferImage, nullptr);
    gl::Model doc;
    std::string err, warn;
    bool ok = false;
    // Exceptions raised while parsing become an ordinary refusal, so callers only deal with null
    // and a reason.
    try {
        ok = loader.LoadBinaryFromMemory(&doc, &err, &warn, reinterpret_cast<const unsigned char*>(bytes.data()),
                                         static_cast<unsigned int>(bytes.size()));
    } catch (const std::exception& e) { return fail(std::string("unreadable: ") + e.what()); }
    if (!ok) {
        while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
        // The text comes from tinygltf and may be empty. The loop above strips its trailing
        // newlines and spaces so that it fits in one log line.
        return fail(err.empty() ? "unreadable" : err);
    }
    auto model = std::make_shared<Model>();
    ModelReader reader(doc, limits, *model, why);
    // Returning null here drops the model together with any parts read before the failure.
    if (!reader.Read()) return fail(why);
    return model;
}

std::shared_ptr<Model> Model::Load(World& world, const std::string& name) {
    // The cache lives in the World's RenderScene, so two Worlds loading the same name hold
    // separate models.
    return world.GetSystem<RenderScene>().LoadModel(name);
}

// Never returns null. Every outcome, failure included, ends in the cache under the requested name.
std::shared_ptr<Model> RenderScene::LoadModel(const std::string& name) {
    auto it = models_.find(name);
    // Also returns earlier failures, which is why the error is logged once per name and a file
    // added later is not noticed by this scene.
    if (it != models_.end()) return it->second;
    std::shared_ptr<Model> model;
    // Only a string at this point; the name is checked before the file is opened, and a refused
    // name never reaches the disk.
    std::string path = world_.options().gameDir + "/models/" + name + ".glb", reason;
    // The same default limit that Parse applies, tested here so that an oversized file is not read
    // into memory first.
    const size_t limit = ModelLimits{}.maxFileBytes;
    if (name.empty() || name.find("..") != std::string::npos || name.front() == '/') {
        // An empty name is tested first, as front() on an empty string is undefined. Names with
        // ".." or a leading slash could lead outside the models folder, while subfolders remain
        // allowed.
        reason = "refused name \"" + name + "\"";
    } else if (std::ifstream f(path, std::ios::binary | std::ios::ate); !f) {
        // The stream declared in this condition stays in scope for the branches below. It is
        // opened at its end, so tellg gives the file's size there.
        reason = "no file " + path;
    } else if (size_t(std::max<std::streamoff>(0, f.tellg())) > limit) {
        reason = path + " refused: larger than " + std::to_string(limit) + " bytes";
    } else {
        // Back to the start, since opening at the end would otherwise leave nothing to read.
        f.seekg(0);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()), why;
        model = Model::Parse(bytes, &why);
        if (!model) reason = path + " refused: " + why;
    }
    if (model) {
        model->setName(name);
    } else {
        world_.log().Error("Model: " + reason + "; drawing the primitive");
        // A stand-in that keeps the name, so the scene's field reads back, and the reason.
        model = std::make_shared<Model>();
        model->setName(name);
        // With no parts, usable() is false, and error() gives the same reason that was logged.
        model->error_ = reason;
    }
    // Stored last, once the name and any error are set, so later callers get the finished object.
    models_[name] = model;
    return model;
}

}  // namespace engine
