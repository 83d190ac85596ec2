// Transforms, templates with reference remapping, scene files, scene loads and kept objects.
#include <gtest/gtest.h>

#include <fstream>

#include "TestWorld.h"
#include "engine/core/SceneFile.h"

using namespace engine;
using testing_support::MakeTempDir;
using testing_support::TestWorld;

namespace {

// Carries one field of each kind the scene tests exercise: object, component, transform and list
// references, plain values and an event. Tests give it values through a scene file, a template or
// direct assignment, then check what arrived. The initial values matter, because a field that is
// left out or refused is expected to keep them.
class Linker : public Behaviour {
public:
    static constexpr const char* kTypeName = "Linker";
    const char* TypeName() const override { return kTypeName; }
    Ref<SceneObject> target;
    Ref<Linker> other;
    Ref<Transform> where;
    std::vector<Ref<SceneObject>> list;
    // Several tests depend on this 3: a Linker without fields reads 3, a refused count leaves 3,
    // and Add(4) on an untouched one gives 7.
    int count = 3;
    float speed = 1.5f;
    std::string label = "x";
    Vec3 offset{};
    Color colour = Color::White();
    Event onFire;
    // Not visited by Fields, so it stays a run-time counter. The template test reads it to tell
    // whether the copy's Linker or the original's received the event.
    int fired = 0;
    void Fire() { ++fired; }
    void Add(int n) { count += n; }
    // The strings are the keys used under "fields" in the JSON of the tests below, so renaming one
    // here means changing those texts too.
    void Fields(FieldVisitor& v) override {
        v("target", target);
        v("other", other);
        v("where", where);
        v("list", list);
        v("count", count);
        v("speed", speed);
        v("label", label);
        v("offset", offset);
        v("colour", colour);
        v("onFire", onFire);
    }
    // An event entry finds its method by these names: "Fire" in the template test, "Add" in the
    // scene file. SetActive is not bound here, as the entry that calls it names no component.
    void Bindings(BindingVisitor& b) override {
        b("Fire", &Linker::Fire);
        b("Add", &Linker::Add);
    }
};
// Replaces any earlier content. The temporary stream closes at the end of the statement, so the
// text is on disk before a following load reads it.
void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace

// Declared ahead because the tests use it before AssetHolder, which its definition depends on,
// exists. The default argument may stand in only one of the two places, and it has to be this one
// for the calls in between.
static WorldOptions WithTestTypes(WorldOptions o = {});

TEST(TransformTest, WorldPoseAndReparenting) {
    TestWorld tw(WithTestTypes());
    auto p = tw->CreateObject("p");
    p->transform().setPosition({10, 0, 0});
    p->transform().setEulerAngles({0, 90, 0});
    auto c = tw->CreateObject("c", &p->transform());
    c->transform().setLocalPosition({0, 0, 1});
    Vec3 w = c->transform().position();
    EXPECT_NEAR(w.x, 11, 1e-5);  // +Z turned by +90 yaw points to +X
    EXPECT_NEAR(w.z, 0, 1e-5);

    // keep world pose
    c->transform().SetParent(nullptr, true);
    // Keeping the world pose means the local values are rewritten: without a parent they become
    // position (11, 0, 0) and yaw 90.
    EXPECT_NEAR(c->transform().position().x, 11, 1e-5);
    EXPECT_NEAR(c->transform().eulerAngles().y, 90, 1e-3);
    // keep local values
    c->transform().SetParent(&p->transform(), false);
    EXPECT_NEAR(c->transform().localPosition().x, 11, 1e-5);
    // The local (11, 0, 0) is now read in the parent's frame. A yaw of 90 turns +X to -Z, so the
    // world position is (10, 0, 0) + (0, 0, -11).
    EXPECT_NEAR(c->transform().position().z, -11, 1e-4);

    // look-at with world up
    auto e = tw->CreateObject("e");
    // The object is at the origin, so the target lies straight behind it. A half turn about X
    // would also give forward -Z but would leave up at -Y, which is why up is checked as well.
    e->transform().LookAt({0, 0, -5});
    Vec3 f = e->transform().forward();
    EXPECT_NEAR(f.z, -1, 1e-5);
    EXPECT_NEAR(e->transform().up().y, 1, 1e-5);

    // sibling order
    auto a = tw->CreateObject("a", &p->transform());
    // "c" came back under the parent first and holds index 0.
    EXPECT_EQ(a->transform().siblingIndex(), 1);
    a->transform().SetAsFirstSibling();
    EXPECT_EQ(p->transform().GetChild(0).object().name(), "a");
    EXPECT_EQ(p->transform().Find("c"), &c->transform());
}

// Compares rotations, not angle triples, since one rotation can be written as several triples: -20
// and 340 degrees about X are the same turn.
TEST(TransformTest, EulerAnglesRoundTrip) {
    struct Case {
        Vec3 e;
    } cases[] = {{{0, 0, 0}}, {{30, 45, 60}}, {{10, 200, 350}}, {{-20, 90, 0}}, {{0, 0, 90}}};
    for (auto& c : cases) {
        Quat q = Quat::Euler(c.e);
        Quat back = Quat::Euler(q.EulerAngles());
        EXPECT_LT(Angle(q, back), 0.01f) << c.e.x << "," << c.e.y << "," << c.e.z;
    }
    // Z first, then X, then Y
    Quat q = Quat::Euler(90, 90, 0);
    Vec3 up = q * Vec3{0, 1, 0};  // X turns up to +Z, then Y turns +Z to +X
    // Turning about Y first would leave up as it is, and X would then take it to +Z with x = 0, so
    // this check tells the two orders apart.
    EXPECT_NEAR(up.x, 1, 1e-5);
}

TEST(TemplateTest, CopiesRemapInsideReferencesAndKeepOutsideOnes) {
    TestWorld tw(WithTestTypes());
    auto outside = tw->CreateObject("outside");
    auto t = tw->CreateObject("T");
    auto child = tw->CreateObject("child", &t->transform());
    auto& l = t->AddComponent<Linker>();
    auto& lc = child->AddComponent<Linker>();
    l.target = child;
    l.other = Ref<Linker>(&lc);
    l.where = Ref<Transform>(&child->transform());
    // One inside and one outside reference in the same list, so remapping has to be decided for
    // each element and not for the field as a whole.
    l.list = {child, outside};
    l.count = 7;
    lc.target = outside;
    // The event's target lies inside the copied tree as well, so it must be remapped like an
    // ordinary reference field.
    l.onFire.entries.push_back({Ref<Object>(&lc), "Fire", {}});

    auto copy = tw->Instantiate(*t);
    auto* cl = copy->GetComponent<Linker>();
    ASSERT_NE(cl, nullptr);
    SceneObject* copiedChild = &copy->transform().GetChild(0).object();
    // Checked before the references: if the child were shared instead of copied, the comparisons
    // below would pass without any remapping.
    EXPECT_NE(copiedChild, child.get());
    EXPECT_EQ(cl->target.get(), copiedChild);
    EXPECT_EQ(cl->other.get(), copiedChild->GetComponent<Linker>());
    EXPECT_EQ(cl->where.get(), &copiedChild->transform());
    EXPECT_EQ(cl->list[0].get(), copiedChild);
    EXPECT_EQ(cl->list[1].get(), outside.get());
    EXPECT_EQ(cl->count, 7);
    EXPECT_EQ(copiedChild->GetComponent<Linker>()->target.get(), outside.get());
    // Only the copied child's Linker may count this call. A target still pointing into the
    // original would raise lc.fired instead.
    cl->onFire.Invoke(*tw);
    EXPECT_EQ(copiedChild->GetComponent<Linker>()->fired, 1);
    EXPECT_EQ(lc.fired, 0);
}

// Gives each test its own small game folder, deleted afterwards. SetUp writes a complete default
// set of files, and a test that needs others overwrites them before it loads the scene.
struct SceneFileTest : ::testing::Test {
    std::string game = MakeTempDir("sinkhole-game");
    void SetUp() override {
        std::filesystem::create_directories(game + "/templates");
        // The position in this list is the build index: 0 loads a.json and 1 loads b.json.
        Write(game + "/scenes.json", R"(["a.json", "b.json"])");
        Write(game + "/templates/Popup.json",
              R"({"objects":[{"name":"Popup","components":[{"type":"Linker","fields":{"count":42}}]}]})");
        // Root refers to id 2 before Kid appears in the text, so references must also work
        // forwards. The file combines references by id, a template used as a list element, an
        // event with two entries, an inactive root and an instance of a template.
        Write(game + "/a.json", R"({"name":"A","objects":[
          {"id":1,"name":"Root","tag":"hole","position":[1,2,3],"rotation":[0,90,0],"components":[
            {"type":"Linker","fields":{"target":{"ref":2},"other":{"ref":2},"count":5,"speed":2.5,"label":"hi",
              "offset":[1,2,3],"colour":"#ff000080","list":[{"ref":2},{"template":"Popup"}],
              "onFire":[{"target":2,"component":"Linker","method":"Add","arg":4},{"target":2,"method":"SetActive","arg":false}]}}],
            "children":[{"id":2,"name":"Kid","layer":8,"components":[{"type":"Linker"}]}]},
          {"id":3,"name":"Off","active":false,"components":[{"type":"Linker"}]},
          {"id":4,"name":"Inst","instance":"Popup","position":[5,0,0]}
        ]})");
        Write(game + "/b.json", R"({"name":"B","objects":[{"name":"Other"}]})");
    }
    void TearDown() override { std::filesystem::remove_all(game); }
    WorldOptions Options() const {
        WorldOptions o;
        o.gameDir = game;
        return WithTestTypes(o);
    }
};

TEST_F(SceneFileTest, LoadsObjectsFieldsReferencesAndTemplates) {
    TestWorld tw(Options());
    ASSERT_TRUE(tw->LoadSceneNow(0));
    EXPECT_EQ(tw->activeScene().name, "A");
    // Root, Off and Inst. Kid is a child, and the Popup template that the list refers to must not
    // turn up as a root.
    ASSERT_EQ(tw->activeScene().roots.size(), 3u);
    SceneObject* root = tw->FindWithTag("hole");
    ASSERT_NE(root, nullptr);
    EXPECT_NEAR(root->transform().position().y, 2, 1e-6);
    auto* l = root->GetComponent<Linker>();
    SceneObject* kid = tw->Find("Root/Kid");
    ASSERT_NE(kid, nullptr);
    EXPECT_EQ(kid->layer(), 8);
    EXPECT_EQ(l->target.get(), kid);
    // The file has the same {"ref":2} for target and other. The type of the field decides whether
    // the object or its Linker is stored.
    EXPECT_EQ(l->other.get(), kid->GetComponent<Linker>());
    EXPECT_EQ(l->count, 5);
    EXPECT_FLOAT_EQ(l->speed, 2.5f);
    EXPECT_EQ(l->label, "hi");
    EXPECT_EQ(l->offset, Vec3(1, 2, 3));
    // The last two hex digits are the alpha: 80 is 128 of 255, about 0.502.
    EXPECT_NEAR(l->colour.a, 128 / 255.0f, 1e-6);
    ASSERT_EQ(l->list.size(), 2u);
    ASSERT_TRUE(l->list[1]);
    // A template reference in a field gives the template itself, not an instance, and a template
    // does not count as active in the hierarchy.
    EXPECT_TRUE(l->list[1]->isTemplate());
    EXPECT_FALSE(l->list[1]->activeInHierarchy());
    // Find passes over inactive objects, while FindByPath returns them too.
    EXPECT_EQ(tw->Find("Off"), nullptr);
    EXPECT_NE(tw->FindByPath("Off"), nullptr);
    SceneObject* inst = tw->Find("Inst");
    ASSERT_NE(inst, nullptr);
    // The 42 comes from Popup.json, as the scene's entry for Inst sets only its name and position.
    EXPECT_EQ(inst->GetComponent<Linker>()->count, 42);
    EXPECT_NEAR(inst->transform().position().x, 5, 1e-6);

    // Runs both entries of the file: Add(4) takes the kid's count from 3 to 7, then
    // SetActive(false) acts on the object itself because that entry names no component.
    l->onFire.Invoke(*tw);
    EXPECT_EQ(kid->GetComponent<Linker>()->count, 7);
    EXPECT_FALSE(kid->activeSelf());

    // Copy of a template made from the list keeps the template's values.
    auto popup = tw->Instantiate(*l->list[1], &root->transform());
    EXPECT_EQ(popup->GetComponent<Linker>()->count, 42);
    EXPECT_TRUE(popup->activeInHierarchy());
}

// Several components of one type (a compound collider, say): the n-th entry of a type sets the
// n-th such component, on a plain object and over an instance's copy of its template.
TEST_F(SceneFileTest, RepeatedComponentTypesAreKeptApartInOrder) {
    Write(game + "/templates/Pair.json", R"({"objects":[{"name":"Pair","components":[
      {"type":"Linker","fields":{"count":1}},{"type":"Linker","fields":{"count":2}}]}]})");
    Write(game + "/a.json", R"({"name":"A","objects":[
      {"name":"Plain","components":[{"type":"Linker","fields":{"count":10}},{"type":"Linker","fields":{"count":20}},
                                    {"type":"Linker"}]},
      {"name":"Over","instance":"Pair","components":[{"type":"Linker"},{"type":"Linker","fields":{"count":7}},
                                                     {"type":"Linker","fields":{"count":9}}]}]})");
    TestWorld tw(Options());
    ASSERT_TRUE(tw->LoadSceneNow(0));
    // Lists the counts in component order. The cast leaves out components of other types, so the
    // result holds Linkers only.
    auto counts = [&](const char* name) {
        std::vector<int> out;
        for (auto& c : tw->Find(name)->components())
            if (auto* l = dynamic_cast<Linker*>(c.get())) out.push_back(l->count);
        return out;
    };
    // The third entry has no fields, so its Linker keeps the initial 3.
    EXPECT_EQ(counts("Plain"), (std::vector<int>{10, 20, 3}));
    // The template supplies 1 and 2. The first entry sets nothing and leaves 1, the second turns 2
    // into 7, and the third has no counterpart in the template, so a new Linker is added with 9.
    EXPECT_EQ(counts("Over"), (std::vector<int>{1, 7, 9}));
}

TEST_F(SceneFileTest, SceneLoadReplacesTheSceneAndKeepsKeptObjects) {
    TestWorld tw(Options());
    ASSERT_TRUE(tw->LoadSceneNow(0));
    SceneObject* root = tw->Find("Root");
    // Both references are taken before the load. Afterwards a Ref that tests false shows that its
    // object is gone; the raw root pointer must not be used any more by then.
    Ref<SceneObject> rootRef(root), kept(tw->Find("Inst"));
    tw->KeepAcrossLoads(kept.get());
    // Unlike LoadSceneNow, this is followed by a frame before the new scene is expected.
    tw->LoadScene(1);
    tw.Frames(1);
    EXPECT_FALSE(rootRef);
    ASSERT_TRUE(kept);
    EXPECT_EQ(tw->activeScene().name, "B");
    // A kept object is listed in keptObjects and no longer among the scene's roots, so B shows
    // only its own object.
    EXPECT_EQ(tw->activeScene().roots.size(), 1u);
    EXPECT_EQ(tw->activeScene().roots[0]->name(), "Other");
    EXPECT_EQ(tw->keptObjects().size(), 1u);
    EXPECT_NE(tw->Find("Inst"), nullptr);  // kept objects are still found
}

TEST_F(SceneFileTest, BackgroundLoadReportsProgressAndSwapsAtTheEnd) {
    TestWorld tw(Options());
    // Starts in B so that the change to A at the end can be seen.
    ASSERT_TRUE(tw->LoadSceneNow(1));
    auto op = tw->LoadSceneInBackground(0);
    float last = -1;
    int frames = 0;
    // The limit of 50 frames makes a load that never finishes fail at the Done check below instead
    // of hanging the test.
    while (!op->Done() && frames < 50) {
        EXPECT_GE(op->progress, last);
        last = op->progress;
        // The old scene has to stay active for as long as the operation is not done.
        EXPECT_EQ(tw->activeScene().name, "B");
        tw.Frames(1);
        ++frames;
    }
    EXPECT_TRUE(op->Done());
    EXPECT_FALSE(op->failed);
    EXPECT_EQ(op->progress, 1.0f);
    EXPECT_EQ(tw->activeScene().name, "A");
    EXPECT_EQ(tw->activeScene().buildIndex, 0);
}

TEST_F(SceneFileTest, BrokenFilesAreReportedNotFatal) {
    Write(game + "/a.json", "{ not json");
    TestWorld tw(Options());
    EXPECT_FALSE(tw->LoadSceneNow(0));
    EXPECT_TRUE(tw->log().Contains("is not a JSON object"));
    EXPECT_FALSE(tw->LoadSceneNow(9));
    EXPECT_TRUE(tw->log().Contains("no scene at build index 9"));
    // Written after the world was created, so the load must read the file when it is asked for.
    // The JSON itself is valid and only its contents are bad, which is logged while the scene
    // still loads.
    Write(
        game + "/b.json",
        R"({"objects":[{"name":"X","components":[{"type":"NoSuchThing"},{"type":"Linker","fields":{"target":{"ref":99},"count":"abc"}}]}]})");
    EXPECT_TRUE(tw->LoadSceneNow(1));
    EXPECT_TRUE(tw->log().Contains("unknown component type 'NoSuchThing'"));
    EXPECT_TRUE(tw->log().Contains("reference to unknown id 99"));
    // The Linker follows an unknown component type and has two bad fields itself, yet it must
    // still be created.
    EXPECT_NE(tw->Find("X")->GetComponent<Linker>(), nullptr);
}

TEST_F(SceneFileTest, NumbersOutOfRangeKeepTheirDefaultsWithALogLine) {
    // The numbers are valid JSON and fit a double, but 1e10 is beyond a 32-bit int and 1e300
    // beyond a float. The range therefore has to be checked when they are narrowed.
    Write(game + "/b.json", R"({"objects":[{"id":1,"name":"X","layer":1e10,"position":[1e300,0,0],"components":[
        {"type":"Linker","fields":{"count":1e10,"speed":1e300,"offset":[1e300,2,3],
         "onFire":[{"target":1,"component":"Linker","method":"Add","arg":1e300}]}}]}]})");
    TestWorld tw(Options());
    ASSERT_TRUE(tw->LoadSceneNow(1));
    SceneObject* x = tw->Find("X");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->layer(), 0);
    EXPECT_EQ(x->transform().localPosition().x, 0);
    auto* l = x->GetComponent<Linker>();
    EXPECT_EQ(l->count, 3);
    EXPECT_FLOAT_EQ(l->speed, 1.5f);
    EXPECT_EQ(l->offset.x, 0);
    l->onFire.Invoke(*tw);
    EXPECT_EQ(l->count, 3) << "an argument out of range is not passed on";
    for (const char* text :
         {"is not a layer number", "field 'count': number out of range", "event argument out of range"})
        EXPECT_TRUE(tw->log().Contains(text)) << text;
}

TEST_F(SceneFileTest, TemplatesThatInstanceThemselvesAreRefusedNamingTheChain) {
    Write(game + "/templates/Self.json", R"({"objects":[{"name":"Self","children":[{"instance":"Self"}]}]})");
    Write(game + "/templates/Ping.json", R"({"objects":[{"name":"Ping","children":[{"instance":"Pong"}]}]})");
    // Closes the circle through a template reference in a field, not through a child instance, so
    // both ways of reaching a template must be followed.
    Write(game + "/templates/Pong.json", R"({"objects":[{"name":"Pong","components":[
        {"type":"Linker","fields":{"target":{"template":"Ping"}}}]}]})");
    Write(game + "/b.json",
          R"({"objects":[{"name":"A","instance":"Self"},{"name":"B","instance":"Ping"},{"name":"C"}]})");
    TestWorld tw(Options());
    // A refused cycle costs only the instance concerned and the load still succeeds.
    EXPECT_TRUE(tw->LoadSceneNow(1));
    EXPECT_TRUE(tw->log().Contains("template cycle refused: Self -> Self"));
    EXPECT_TRUE(tw->log().Contains("template cycle refused: Ping -> Pong -> Ping"));
    EXPECT_NE(tw->Find("C"), nullptr) << "the rest of the scene loads";
}

TEST_F(SceneFileTest, DeeplyNestedFilesAreRefusedNotACrash) {
    // The brackets balance, so depth is the only thing wrong with the file. Without a limit, a
    // recursive parser would use up its stack here.
    std::string children;
    for (int i = 0; i < 100000; ++i) children += R"({"name":"c","children":[)";
    for (int i = 0; i < 100000; ++i) children += "]}";
    Write(game + "/a.json", R"({"objects":[)" + children + "]}");
    // The same check for plain arrays inside a field value, 20000 deep.
    Write(game + "/b.json", R"({"objects":[{"name":"X","components":[{"type":"Linker","fields":{"list":)" +
                                std::string(20000, '[') + std::string(20000, ']') + "}}]}]}");
    TestWorld tw(Options());
    EXPECT_FALSE(tw->LoadSceneNow(0));
    EXPECT_FALSE(tw->LoadSceneNow(1));
    // One line for each of the two files.
    EXPECT_EQ(tw->log().Count("nested deeper than"), 2u);
}

// Looks for pieces of the text, so the order of entries is free, but the quoting and the space
// after a colon are part of what is checked.
TEST_F(SceneFileTest, DumpListsObjectsAndFields) {
    TestWorld tw(Options());
    ASSERT_TRUE(tw->LoadSceneNow(0));
    std::string dump = DumpWorld(*tw);
    EXPECT_NE(dump.find("\"Root/Kid\""), std::string::npos);  // reference by path
    EXPECT_NE(dump.find("\"label\": \"hi\""), std::string::npos);
    EXPECT_NE(dump.find("\"activeSelf\": false"), std::string::npos);
}

namespace {
class NamedThing : public Asset {
public:
    static constexpr const char* kAssetType = "NamedThing";
    const char* AssetType() const override { return kAssetType; }
};
// Holds an asset through a shared pointer, the one kind of field Linker does not have.
class AssetHolder : public Behaviour {
public:
    static constexpr const char* kTypeName = "AssetHolder";
    const char* TypeName() const override { return kTypeName; }
    std::shared_ptr<NamedThing> thing;
    void Fields(FieldVisitor& v) override { v("thing", thing); }
};
}  // namespace

// Scenes and copies in this file make both behaviours by name.
static void RegisterSceneTestTypes(TypeRegistry& types) {
    types.Add<Linker>();
    types.Add<AssetHolder>();
}
// Adds the registration to the options it was given, so settings such as gameDir survive.
static WorldOptions WithTestTypes(WorldOptions o) {
    o.types.push_back(RegisterSceneTestTypes);
    return o;
}

TEST(TemplateTest, AssetFieldsCopyAsTheyAreEmptyOrNot) {
    TestWorld tw(WithTestTypes());
    auto t = tw->CreateObject("T");
    auto& h = t->AddComponent<AssetHolder>();
    // The field is still null at this point. Copying it must give null without looking for an
    // asset, which would show up as a log line.
    auto copyEmpty = tw->Instantiate(*t);
    EXPECT_EQ(copyEmpty->GetComponent<AssetHolder>()->thing, nullptr);
    EXPECT_FALSE(tw->log().Contains("asset not found"));
    // Made in memory and not loaded from a file, so the copy can match only if the pointer itself
    // is carried over.
    h.thing = std::make_shared<NamedThing>();
    h.thing->setName("n");
    auto copy = tw->Instantiate(*t);
    EXPECT_EQ(copy->GetComponent<AssetHolder>()->thing, h.thing);  // shared, not duplicated
}
