// Components, behaviours and the transform every scene object carries.
// A Component has the lifecycle (created, enabled, disabled, destroyed); a Behaviour adds the
// per-frame call-backs, trigger call-backs, routines and scheduled own operations.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {

class SceneObject;
class Transform;
class Collider;
class Collider2D;
class Time;
class Logger;

class Component : public Object {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    SceneObject& object() const { return *object_; }
    Ref<SceneObject> objectRef() const;
    Transform& transform() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(const std::string& t) const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled and on an object active in the hierarchy.
    bool isActiveAndEnabled() const;

    // Scene-settable fields by their system names; the base class has none.
    virtual void Fields(FieldVisitor&) {}
    // Operations scenes may bind to events.
    virtual void Bindings(BindingVisitor&) {}

    template <class T> T* GetComponent() const;
    template <class T> Ref<T> GetRef() const;

    // Lifecycle call-backs (every component may use them).
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Called when the object's layer changes or it is re-parented (physics uses this).
    virtual void OnLayerChanged() {}

    // Used by the frame loop and the object store.
    bool createCalled() const { return createCalled_; }
    bool enableCalled() const { return enableCalled_; }
    virtual bool IsBehaviour() const { return false; }

private:
    friend class World;
    friend class SceneObject;
    friend struct detail::StoreAccess;
    // For the scene builder and copies only: no call-backs.
    void InternalSetEnabled(bool on) { enabled_ = on; }
    SceneObject* object_ = nullptr;
    bool enabled_ = true;
    bool createCalled_ = false;
    bool enableCalled_ = false;
    bool destroyCalled_ = false;
};

class Behaviour : public Component {
public:
    bool IsBehaviour() const override { return true; }

    virtual void OnStart() {}
    virtual void OnUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnFixedUpdate() {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerLeave(Collider&) {}
    virtual void OnTriggerEnter2D(Collider2D&) {}
    virtual void OnTriggerStay2D(Collider2D&) {}
    virtual void OnTriggerLeave2D(Collider2D&) {}

    // Starts a routine owned by this behaviour; its first steps run now, up to its first wait.
    // Returns 0 (and logs) when the object is inactive.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();

    // Runs one of this behaviour's own operations once after that much game time.
    template <class T> void Schedule(void (T::*op)(), double seconds) {
        ScheduleCall([this, op] { (static_cast<T*>(this)->*op)(); }, seconds);
    }
    void ScheduleCall(std::function<void()> call, double seconds);

    Time& time() const;
    Logger& log() const;

    bool started() const { return started_; }

private:
    friend class World;
    bool started_ = false;
    uint64_t creationOrder_ = 0;
};

// Told when a watched transform's world pose may have changed (it or an ancestor moved, or it
// was re-parented): once per change since its pose was last read, so a reader that reads the
// pose of what it was told about never misses a move. Called from inside the move: note, don't act.
class TransformWatcher {
public:
    virtual void TransformMoved(const Transform& t) = 0;

protected:
    ~TransformWatcher() = default;
};

class Transform : public Component {
public:
    static constexpr const char* kTypeName = "Transform";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override;

    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return localRotation_; }
    Vec3 localScale() const { return localScale_; }
    Vec3 localEulerAngles() const { return localRotation_.EulerAngles(); }
    void setLocalPosition(Vec3 p) {
        localPosition_ = p;
        Touch();
    }
    void setLocalRotation(Quat q) {
        localRotation_ = q.Normalized();
        Touch();
    }
    void setLocalScale(Vec3 s) {
        localScale_ = s;
        Touch();
    }
    void setLocalEulerAngles(Vec3 e) { setLocalRotation(Quat::Euler(e)); }

    Vec3 position() const { return Pose().position; }
    Quat rotation() const { return Pose().rotation; }
    Vec3 eulerAngles() const { return rotation().EulerAngles(); }
    Vec3 lossyScale() const { return Pose().scale; }
    void setPosition(Vec3 p);
    void setRotation(Quat q);
    void setEulerAngles(Vec3 e) { setRotation(Quat::Euler(e)); }
    void SetPositionAndRotation(Vec3 p, Quat q) {
        setPosition(p);
        setRotation(q);
    }

    Vec3 forward() const { return rotation() * Vec3::Forward(); }
    Vec3 right() const { return rotation() * Vec3::Right(); }
    Vec3 up() const { return rotation() * Vec3::Up(); }

    // Moves in world space (or in the transform's own axes when selfSpace).
    void Translate(Vec3 delta, bool selfSpace = false);
    void Rotate(Vec3 eulerDegrees, bool selfSpace = true);
    void LookAt(Vec3 worldTarget, Vec3 worldUp = Vec3::Up());

    Mat4 localToWorld() const { return Pose().matrix; }
    Mat4 worldToLocal() const { return Inverse(); }
    Vec3 TransformPoint(Vec3 p) const { return Pose().matrix.MultiplyPoint(p); }
    Vec3 InverseTransformPoint(Vec3 p) const { return Inverse().MultiplyPoint(p); }
    Vec3 TransformDirection(Vec3 d) const { return rotation() * d; }
    Vec3 InverseTransformDirection(Vec3 d) const { return rotation().Inverse() * d; }

    // Hierarchy (stored on the scene object; these are conveniences).
    Transform* parent() const;
    Ref<Transform> parentRef() const { return Ref<Transform>(parent()); }
    void SetParent(Transform* parent, bool keepWorldPose = true);
    void SetParent(Ref<Transform> parent, bool keepWorldPose = true) { SetParent(parent.get(), keepWorldPose); }
    int childCount() const;
    Transform& GetChild(int index) const;
    int siblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    // Child by name, or by a path of names separated by '/'.
    Transform* Find(const std::string& path) const;
    bool IsChildOf(const Transform& other) const;

    // Changes whenever this transform or an ancestor moved; lets caches (physics) skip work.
    uint64_t WorldVersion() const { return Pose().stamp; }

    // One watcher per transform (physics), with a tag of its own for finding its records;
    // null stops the calls.
    void setWatcher(TransformWatcher* w, void* tag = nullptr) {
        watcher_ = w;
        watchTag_ = tag;
    }
    TransformWatcher* watcher() const { return watcher_; }
    void* watchTag() const { return watchTag_; }

    // Called wherever the object's parent link changes: this pose and those below it are
    // checked again at their next query.
    void ParentChanged() const {
        if (fresh_) MarkStale();
    }

protected:
    void Touch() {
        ++version_;
        if (fresh_) MarkStale();
    }

private:
    // The world pose as last computed, and what it was computed from. A stale one is checked
    // against the local version, the parent and the parent's own stamp, and recomputed only
    // when one of them changed.
    // Bookkeeping first: a fresh query reads only the first cache line.
    struct WorldPose {
        uint64_t stamp = 0;  // unique per computation, 0: never computed
        uint64_t localVersion = 0;
        const Transform* parent = nullptr;
        uint64_t parentStamp = 0;
        bool inverseValid = false;
        Vec3 position;
        Quat rotation;
        Vec3 scale{1, 1, 1};
        Mat4 matrix;
        Mat4 inverse;
    };
    // Fresh: checked since the last change to it or above it, so the chain need not be walked.
    // A fresh transform has only fresh ancestors, so marking stops at the first stale one.
    const WorldPose& Pose() const { return fresh_ ? pose_ : CheckPose(); }
    const WorldPose& CheckPose() const;
    void MarkStale() const;  // this one and every fresh one below it
    const Mat4& Inverse() const;

    Vec3 localPosition_{};
    Quat localRotation_{};
    Vec3 localScale_{1, 1, 1};
    uint64_t version_ = 1;
    TransformWatcher* watcher_ = nullptr;
    void* watchTag_ = nullptr;
    mutable bool fresh_ = false;
    mutable WorldPose pose_;
};

}  // namespace engine
