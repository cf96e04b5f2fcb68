// One model queried from eight threads at once: entities, by-type lists, property sets, the
// spatial tree and search, geometry (one context behind a lock, as the Python module shares it,
// and one context per thread), lighting, the inverse-reference tables and appearance. Every
// answer must equal the answer of the same query on a twin model asked from one thread. The
// hammered model is fresh, so that its lazily built parts (search index, reference tables,
// appearance index) are built while the threads race for them. Built with
// -DOSTREL_SANITIZE_THREAD=ON this runs under ThreadSanitizer (.ci/sanitize).

#include <atomic>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../python/src/appearance.hpp"
#include "../../python/src/model_index.hpp"
#include "check.hpp"
#include "ostrel/geometry/element.hpp"
#include "ostrel/parser/ifcx/model.hpp"
#include "ostrel/parser/lighting.hpp"
#include "ostrel/parser/step_parser.hpp"
#include "ostrel/parser/units.hpp"

namespace {

using ostrel_model::EntityId;
using ostrel_model::IfcType;
using ostrel_model::TypeCode;

constexpr int kThreads = 8;
// Each thread asks 200 * 10 = 2000 questions, 16000 in all. Since a round moves the wall index on
// by 8 and there are 120 walls, a thread meets 15 different walls and then repeats them.
constexpr int kRounds = 200;
constexpr int kStoreys = 3;
constexpr int kWallsPerStorey = 40;

// Storeys of walls (extrusions, every other one through a shared mapped representation), each
// wall with a property set and a style, and a light fixture with a goniometric source.
std::string building() {
    std::ostringstream s;
    s << "ISO-10303-21;\nHEADER;\nFILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n"
         "#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n#2=IFCUNITASSIGNMENT((#1));\n"
         "#3=IFCCARTESIANPOINT((0.,0.,0.));\n#4=IFCDIRECTION((0.,0.,1.));\n#5=IFCDIRECTION((1.,0.,0.));\n"
         "#6=IFCAXIS2PLACEMENT3D(#3,#4,#5);\n#7=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#6,$);\n"
         "#8=IFCPROJECT('p',$,'Project',$,$,$,$,(#7),#2);\n#9=IFCBUILDING('b',$,'Building',$,$,$,$,$,.ELEMENT.,$,$,$);\n"
         "#10=IFCRELAGGREGATES('a',$,$,$,#8,(#9));\n#11=IFCLOCALPLACEMENT($,#6);\n"
         "#12=IFCCARTESIANPOINT((0.,0.));\n#13=IFCAXIS2PLACEMENT2D(#12,$);\n"
         "#14=IFCRECTANGLEPROFILEDEF(.AREA.,$,#13,1000.,200.);\n#15=IFCEXTRUDEDAREASOLID(#14,#6,#4,3000.);\n"
         "#16=IFCSHAPEREPRESENTATION(#7,'Body','SweptSolid',(#15));\n#17=IFCREPRESENTATIONMAP(#6,#16);\n"
         "#18=IFCCOLOURRGB($,0.5,0.2,0.1);\n#19=IFCSURFACESTYLESHADING(#18,0.);\n"
         "#20=IFCSURFACESTYLE('Brick',.BOTH.,(#19));\n#21=IFCSTYLEDITEM(#15,(#20),$);\n"
         "#22=IFCLIGHTSOURCEGONIOMETRIC('Lamp',$,0.5,0.8,$,$,3000.,1500.,.LIGHTEMISSIONSOURCE.,#23);\n"
         "#23=IFCLIGHTINTENSITYDISTRIBUTION(.TYPE_C.,(#24));\n#24=IFCLIGHTDISTRIBUTIONDATA(0.,(0.,45.,90.),(120.,90.,10.));\n"
         "#25=IFCSHAPEREPRESENTATION(#7,'Body','Lighting',(#22));\n#26=IFCPRODUCTDEFINITIONSHAPE($,$,(#25));\n"
         "#27=IFCLIGHTFIXTURE('f',$,'Fixture',$,$,#11,#26,$,$);\n"
         "#30=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#3,1.,$);\n";
    // Ids from 1000 are handed out in order: a storey, its walls with eight ids each, then its
    // containment record. Three storeys end below 2000, well clear of the fixed ids under 100 and
    // of the 500000 and 600000 ranges used for property sets and their relationships.
    int next = 1000;
    std::ostringstream storeys;
    for (int storey = 0; storey < kStoreys; ++storey) {
        int storey_id = next++;
        storeys << (storey ? ",#" : "#") << storey_id;
        s << '#' << storey_id << "=IFCBUILDINGSTOREY('s" << storey << "',$,'Level " << storey << "',$,$,$,$,$,.ELEMENT.,"
          << storey * 3000 << ".);\n";
        std::ostringstream contained;
        for (int wall = 0; wall < kWallsPerStorey; ++wall) {
            // The wall is #w itself, w + 1 to w + 3 form its placement, w + 4 is the mapped item,
            // w + 5 the representation, w + 6 the product shape and w + 7 the property. Even walls
            // leave w + 4 unused, so the numbering is the same for both kinds.
            int w = next;
            next += 8;
            s << '#' << w + 1 << "=IFCCARTESIANPOINT((" << wall * 1000 << ".,0.," << storey * 3000 << ".));\n";
            s << '#' << w + 2 << "=IFCAXIS2PLACEMENT3D(#" << w + 1 << ",$,$);\n";
            s << '#' << w + 3 << "=IFCLOCALPLACEMENT(#11,#" << w + 2 << ");\n";
            // Odd walls reach the extrusion #15 through map #17 and representation #16, even walls
            // name it directly. The operator #30 neither moves nor scales, so both kinds end up as
            // the same box.
            if (wall % 2)
                s << '#' << w + 4 << "=IFCMAPPEDITEM(#17,#30);\n#" << w + 5
                  << "=IFCSHAPEREPRESENTATION(#7,'Body','MappedRepresentation',(#" << w + 4 << "));\n";
            else
                s << '#' << w + 5 << "=IFCSHAPEREPRESENTATION(#7,'Body','SweptSolid',(#15));\n";
            s << '#' << w + 6 << "=IFCPRODUCTDEFINITIONSHAPE($,$,(#" << w + 5 << "));\n";
            s << '#' << w << "=IFCWALL('w" << w << "',$,'Wall " << w << "',$,$,#" << w + 3 << ",#" << w + 6 << ",$,$);\n";
            s << '#' << w + 7 << "=IFCPROPERTYSINGLEVALUE('Index',$,IFCINTEGER(" << wall << "),$);\n";
            s << '#' << 500000 + w << "=IFCPROPERTYSET('ps" << w << "',$,'Pset_WallCommon',$,(#" << w + 7 << "));\n";
            s << '#' << 600000 + w << "=IFCRELDEFINESBYPROPERTIES('r" << w << "',$,$,$,(#" << w << "),#" << 500000 + w << ");\n";
            // Each id is followed by a comma, and the fixture #27 closes the list in the record
            // below. The fixture is therefore contained in each of the three storeys.
            contained << '#' << w << ',';
        }
        s << '#' << next++ << "=IFCRELCONTAINEDINSPATIALSTRUCTURE('c',$,$,$,(" << contained.str() << "#27),#" << storey_id << ");\n";
    }
    // Written last because only now are all the storey ids known. It hangs the storeys under
    // building #9, which #10 places under the project.
    s << "#28=IFCRELAGGREGATES('s',$,$,$,#9,(" << storeys.str() << "));\nENDSEC;\nEND-ISO-10303-21;\n";
    return s.str();
}

// Inheritance has two steps here: w2 inherits w1, which in turn inherits t, where the fire rating
// is.
const char* kIfcx = R"({"header": {"id": "h", "ifcxVersion": "1", "dataVersion": "1"}, "data": [
  {"path": "p", "children": {"s": "s"}, "attributes": {"bsi::ifc::class": {"code": "IfcProject"}}},
  {"path": "s", "children": {"a": "w1", "b": "w2"}, "attributes": {"bsi::ifc::class": {"code": "IfcBuildingStorey"}}},
  {"path": "t", "attributes": {"bsi::ifc::prop::FireRating": "R30", "x::depth": 2}},
  {"path": "w1", "inherits": {"t": "t"}, "attributes": {"bsi::ifc::class": {"code": "IfcWall"}, "bsi::ifc::prop::Name": "A"}},
  {"path": "w2", "inherits": {"t": "w1"}, "attributes": {"bsi::ifc::class": {"code": "IfcWall"}}}]})";

// The nested += appends to one string in place. A wall's text starts with Pset_WallCommon.Index=
// followed by the value.
std::string property_text(const std::vector<ostrel_model::PropertySet>& sets) {
    std::string out;
    for (const auto& set : sets)
        for (const auto& p : set.properties) ((((out += set.name) += '.') += p.name) += '=') += p.value;
    return out;
}

// Ids keep the order they arrive in, so two lists with the same ids in another order count as
// different.
std::string ids_text(const std::vector<EntityId>& ids) {
    std::string out;
    for (EntityId id : ids) (out += std::to_string(id.value)) += ',';
    return out;
}

// Everything a thread may ask, each answer as text, for one model.
struct Answers {
    // An empty string or a zero stands for a question not asked, here and in the fields below. The
    // vectors must get their length from sized() before ask() writes to them.
    std::vector<std::string> entity;      // by wall index: type and attributes
    std::vector<std::string> properties;  // by wall index
    std::vector<std::size_t> triangles;   // by wall index
    std::vector<std::string> referencing; // by wall index: ids of the relationships naming it
    std::vector<std::string> appearance;  // by wall index
    std::vector<std::string> in_storey;   // by storey index
    std::size_t walls_by_type = 0;
    std::string search, storeys, lighting, ifcx;
};

struct Shared {
    std::shared_ptr<const ostrel_parser::ParsedModel> model;
    std::vector<EntityId> walls, storeys;
    // Guards `geometry` below, both its creation and its use. The other members carry no lock
    // here.
    std::mutex geometry_lock;
    std::optional<ostrel_geometry::ElementGeometry> geometry;  // behind geometry_lock, created on first use
    ostrel_py::ModelIndex index;
    ostrel_py::AppearanceState appearance;
    std::shared_ptr<ostrel_parser::ifcx::IfcxModel> ifcx;

    // `m` is copied into the model and passed to the index as well, so it must not be moved from.
    // The two id lists are filled here, before a thread can see the object, and are only read
    // afterwards.
    Shared(std::shared_ptr<const ostrel_parser::ParsedModel> m, std::shared_ptr<ostrel_parser::ifcx::IfcxModel> x)
        : model(m), index(m), ifcx(std::move(x)) {
        for (const auto& e : model->resolver().entities_by_type(IfcType(TypeCode::IfcWall))) walls.push_back(e->id());
        for (const auto& s : model->resolver().entities_by_type(IfcType(TypeCode::IfcBuildingStorey))) storeys.push_back(s->id());
    }
};

// The element ids come first, then the properties of each id closed by a bar, so that an id
// without properties still leaves its mark.
std::string ifcx_text(const ostrel_parser::ifcx::IfcxModel& model) {
    std::string out = ids_text(model.all_elements());
    for (EntityId id : model.all_ids()) (out += property_text(model.property_sets(id))) += '|';
    return out;
}

// Asks one question, chosen by `what`, about item `i`, and records the answer in `out`.
std::size_t triangles(const ostrel_geometry::ElementGeometry& geometry, const ostrel_model::DecodedEntity& wall) {
    // A sink for each call keeps the diagnostics out of what threads share.
    ostrel_geometry::DiagnosticSink sink;
    auto mesh = geometry.process(wall, ostrel_geometry::GeometrySettings{}, sink);
    return mesh ? mesh->mesh.triangle_count() : 0;
}

// Angles in a file depend on its declared unit, so the scale is read from the same model that the
// geometry will process.
ostrel_geometry::ElementGeometry element_geometry(const ostrel_model::IfcModel& model) {
    return ostrel_geometry::ElementGeometry(model, ostrel_parser::extract_plane_angle_scale(model.resolver()));
}

// `i` may be any number: the remainder picks the wall or storey, and the same remainder picks the
// slot for the answer. `own_geometry` and `out` must belong to the calling thread, because nothing
// here locks them.
void ask(Shared& shared, int what, std::size_t i, const ostrel_geometry::ElementGeometry& own_geometry, Answers& out) {
    const auto& model = *shared.model;
    const auto& resolver = model.resolver();
    EntityId wall = shared.walls[i % shared.walls.size()];
    std::size_t w = i % shared.walls.size();
    switch (what) {
        case 0: {
            auto e = resolver.get(wall);
            std::string text = std::string(e->ifc_type().name());
            for (const auto& a : e->attributes()) text += a.debug_text();
            out.entity[w] = text;
            break;
        }
        case 1: out.walls_by_type = resolver.entities_by_type(IfcType(TypeCode::IfcWall)).size(); break;
        case 2: out.properties[w] = property_text(model.properties().property_sets(wall)); break;
        case 3: {
            std::size_t s = i % shared.storeys.size();
            // One question fills three answers. The storey list goes by index, while the search
            // and the storey summary are about the whole model and are overwritten with each call.
            out.in_storey[s] = ids_text(model.spatial().elements_in_storey(shared.storeys[s]));
            out.search = ids_text(model.spatial().search("wall"));
            std::string storeys;
            for (const auto& info : model.spatial().storeys()) storeys += info.name + std::to_string(info.element_count);
            out.storeys = storeys;
            break;
        }
        case 4: {
            // Held from the test for an empty optional to the end of the meshing. The first thread
            // to get here creates the context, and without the lock two could do so at once or
            // mesh in it together.
            std::lock_guard<std::mutex> lock(shared.geometry_lock);
            if (!shared.geometry) shared.geometry.emplace(element_geometry(model));
            out.triangles[w] = triangles(*shared.geometry, *resolver.get(wall));
            break;
        }
        case 5: {
            // Writes the same slot as the locked context above, so the later of the two is
            // compared. Thread 5 asks in the order 5 to 9, then 0 to 4, and so ends with the
            // locked answer, while the baseline ends with this one. The two contexts must agree.
            out.triangles[w] = triangles(own_geometry, *resolver.peek(wall));
            break;
        }
        case 6: out.lighting = ostrel_parser::export_to_json(ostrel_parser::extract_lighting_data(resolver)); break;
        case 7: {
            const auto* rel = shared.index.schema().entity("IfcRelDefinesByProperties");
            // Position 4 is the list of related objects, counted from zero. A schema without the
            // relationship gives an empty answer.
            out.referencing[w] = rel ? ids_text(shared.index.referencing(*rel, 4, wall)) : "";
            break;
        }
        case 8: {
            // The first caller builds the index while the others wait. call_once also makes the
            // finished index visible to them, so the line below may read it without a lock.
            std::call_once(shared.appearance.built, [&] { shared.appearance.index = ostrel_geometry::AppearanceIndex::build(resolver); });
            auto look = shared.appearance.index->element_appearance(*resolver.get(wall), resolver);
            (out.appearance[w] = look.name) += std::to_string(look.colour.red);
            // Name, red component and source are joined into one text, with the name first, as the
            // test's check for "Brick" at position 0 expects.
            out.appearance[w] += ostrel_geometry::appearance_source_text(look.source);
            break;
        }
        case 9: out.ifcx = ifcx_text(*shared.ifcx); break;
    }
}

// Must match the cases of ask(), numbered 0 to 9. A case added without raising this is never
// asked, and a number with no case does nothing, as the switch has no default.
constexpr int kQuestions = 10;

// Both the baseline and each thread's answers must start from here, because ask() writes by index
// and never grows a vector.
Answers sized(const Shared& shared) {
    Answers a;
    a.entity.resize(shared.walls.size());
    a.properties.resize(shared.walls.size());
    a.triangles.resize(shared.walls.size());
    a.referencing.resize(shared.walls.size());
    a.appearance.resize(shared.walls.size());
    a.in_storey.resize(shared.storeys.size());
    return a;
}

// Keeps what a thread answered where the baseline has an answer for the same question.
int differences(const Answers& baseline, const Answers& got) {
    int wrong = 0;
    auto compare = [&](const auto& expected, const auto& answer, const auto& empty) {
        // A thread meets only 15 of the 120 walls, so most of its slots are still empty and must
        // not count as wrong. An answer that was given has to match exactly.
        if (answer != empty && answer != expected) ++wrong;
    };
    for (std::size_t w = 0; w < baseline.entity.size(); ++w) {
        compare(baseline.entity[w], got.entity[w], std::string());
        compare(baseline.properties[w], got.properties[w], std::string());
        compare(baseline.triangles[w], got.triangles[w], std::size_t{0});
        compare(baseline.referencing[w], got.referencing[w], std::string());
        compare(baseline.appearance[w], got.appearance[w], std::string());
    }
    for (std::size_t s = 0; s < baseline.in_storey.size(); ++s) compare(baseline.in_storey[s], got.in_storey[s], std::string());
    compare(baseline.walls_by_type, got.walls_by_type, std::size_t{0});
    compare(baseline.search, got.search, std::string());
    compare(baseline.storeys, got.storeys, std::string());
    compare(baseline.lighting, got.lighting, std::string());
    compare(baseline.ifcx, got.ifcx, std::string());
    return wrong;
}

TEST(eight_threads_get_the_answers_of_one) {
    std::string text = building();
    // Called once for each Shared, so the twin and the hammered object do not have an IFCX model
    // in common.
    auto ifcx_model = [] { return ostrel_parser::ifcx::IfcxModel::parse(kIfcx).value(); };
    Shared twin(ostrel_parser::StepParser().run(text), ifcx_model());
    CHECK(twin.walls.size() == kStoreys * kWallsPerStorey && twin.storeys.size() == kStoreys);

    // One thread asks all ten questions about each of the 120 walls, so the baseline covers
    // whatever wall a thread may pick later.
    Answers baseline = sized(twin);
    auto twin_geometry = element_geometry(*twin.model);
    for (std::size_t i = 0; i < twin.walls.size(); ++i)
        for (int what = 0; what < kQuestions; ++what) ask(twin, what, i, twin_geometry, baseline);
    // Each wall is a rectangular extrusion, a box of six faces with two triangles each, whether
    // direct or mapped.
    CHECK(baseline.triangles[0] == 12 && baseline.triangles[1] == 12);
    // If both sides came back empty the comparison would prove nothing, so the baseline must first
    // be shown to hold real answers.
    CHECK(!baseline.properties[0].empty() && !baseline.referencing[0].empty() && baseline.appearance[0].find("Brick") == 0);
    CHECK(baseline.walls_by_type == twin.walls.size() && baseline.lighting.find("LIGHTEMISSIONSOURCE") != std::string::npos);

    // Parsed again from the same text: the ids match the twin's, but nothing that the baseline
    // questions built lazily is carried over.
    Shared shared(ostrel_parser::StepParser().run(text), ifcx_model());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Built inside the thread, so that creating a context also runs against the shared
            // model while others query it.
            auto own_geometry = element_geometry(*shared.model);
            Answers answers = sized(shared);
            // The `+ t` starts each thread at another question, so that in the first round
            // different lazy parts are requested together. The item index round * 8 + t gives
            // thread 1 the walls 1, 9, 17 and so on, and no two threads the same wall.
            for (int round = 0; round < kRounds; ++round)
                for (int what = 0; what < kQuestions; ++what)
                    ask(shared, (what + t) % kQuestions, static_cast<std::size_t>(round * kThreads + t), own_geometry, answers);
            // Each thread adds its count once at the end. The baseline is complete before the
            // first thread starts and is only read from then on, so it needs no lock.
            wrong += differences(baseline, answers);
        });
    // The threads hold references to `shared`, `baseline` and `wrong`, so they must finish before
    // the total is read and before those objects go out of scope.
    for (auto& thread : threads) thread.join();
    CHECK(wrong == 0);
}

}  // namespace

TEST_MAIN()
