// Scene objects: name, tag, layer, own and effective active flag, parent and ordered children,
// and components (the first is always the Transform, or a RectTransform on screen objects).
// Objects are created and destroyed only through the World.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {

struct Scene;

class SceneObject final : public Object {
public:
    static constexpr const char* kTypeName = "SceneObject";
    const char* TypeName() const override { return kTypeName; }

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(const std::string& t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void setLayer(int layer);

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool on);

    Transform& transform() const { return *static_cast<Transform*>(components_.front().get()); }
    SceneObject* parent() const { return parent_; }
    const std::vector<SceneObject*>& children() const { return children_; }
    int siblingIndex() const;
    // A path of names from the root, separated by '/'.
    std::string Path() const;

    template <class T, class... Args> T& AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        AttachComponent(std::move(c));
        return ref;
    }
    // Adds a component made elsewhere (the scene loader, template copies).
    Component& AttachComponent(std::unique_ptr<Component> c);
    // Replaces the plain Transform by a subclass (RectTransform) keeping the local pose.
    Transform& ReplaceTransform(std::unique_ptr<Transform> t);

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // Changes whenever a component is added, removed or replaced; lets caches skip the search.
    uint32_t componentsVersion() const { return componentsVersion_; }

    template <class T> T* GetComponent() const {
        for (auto& c : components_)
            if (!c->destroyRequested())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (!c->destroyRequested())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (auto* ch : children_)
            if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T> void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (auto* t : GetComponents<T>()) out.push_back(t);
        for (auto* ch : children_) ch->GetComponentsInChildren<T>(out, includeInactive);
    }
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        GetComponentsInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T> T* GetComponentInParent() const {
        for (const SceneObject* o = this; o; o = o->parent_)
            if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }

    // The scene of the object's root (null for templates and unattached copies).
    Scene* scene() const {
        const SceneObject* r = this;
        while (r->parent_) r = r->parent_;
        return r->scene_;
    }
    bool isTemplate() const { return template_; }
    bool keptAcrossLoads() const;

private:
    friend class World;
    friend class Transform;
    friend struct detail::StoreAccess;

    // For the scene builder and copies only: no call-backs, no hierarchy updates.
    void InternalSetActiveSelf(bool on) { activeSelf_ = on; }
    void InternalSetTemplate(bool on) { template_ = on; }
    static void InternalLink(SceneObject* parent, SceneObject* child) {
        child->parent_ = parent;
        parent->children_.push_back(child);
        child->transform().ParentChanged();
    }
    Component& InternalAddComponent(std::unique_ptr<Component> c);
    void UpdateActiveInHierarchy(bool parentActive);
    void SetParentInternal(SceneObject* newParent, int index);

    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool template_ = false;
    bool detached_ = false;
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    uint32_t componentsVersion_ = 1;
    Scene* scene_ = nullptr;
};

// GetComponent<T> of an object, searched again only when that object's component list changed
// or the component found is being destroyed; for code that reads another object's component
// every frame.
template <class T> class ComponentLookup {
public:
    T* Get(SceneObject& o) {
        T* found = found_.get();
        if (owner_.get() == &o && o.componentsVersion() == version_ && (found || !hadOne_)) return found;
        found = o.GetComponent<T>();
        owner_ = Ref<SceneObject>(&o);
        version_ = o.componentsVersion();
        found_ = Ref<T>(found);
        hadOne_ = found != nullptr;
        return found;
    }

private:
    Ref<SceneObject> owner_;
    Ref<T> found_;
    uint32_t version_ = 0;
    bool hadOne_ = false;
};

template <class T> T* Component::GetComponent() const { return object_->GetComponent<T>(); }
template <class T> Ref<T> Component::GetRef() const { return Ref<T>(object_->GetComponent<T>()); }

}  // namespace engine
