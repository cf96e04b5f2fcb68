/*
 * Gathers the property and quantity sets of an entity into a dict of dicts, and finds the spatial
 * structure that contains an element. For a STEP model, SchemaReader looks up attributes and
 * relationships by their schema names, PsetCollector picks the definitions that apply and merges
 * those of equal name, and the recursive property and quantity functions turn a definition's
 * members into a dict. IFCX models take a separate path that groups a node's attributes by key.
 * Reader and collector keep references to their inputs and live for a single call.
 */
#include "psets.hpp"

#include <algorithm>
#include <array>
#include <mutex>

#include "convert.hpp"
#include "ostrel/parser/ifcx/model.hpp"

namespace ostrel_py {

using ostrel_model::AttributeValue;
using ostrel_model::DecodedEntity;
using ostrel_model::EntityId;
using ostrel_model::ValueKind;

namespace {

// The entity types get_psets tests against, resolved once per schema.
enum class Known : uint8_t {
    // Each value is the column of its type in KnownTypes, and Count gives the number of columns,
    // so it has to stay last.
    TypeObject, Material, MaterialDefinition, ProfileDef, RelDefinesByProperties, RelDefinesByType, PropertySet,
    PreDefinedPropertySet, ElementQuantity, PhysicalSimpleQuantity, PhysicalComplexQuantity, ExtendedMaterialProperties,
    PropertySingleValue, PropertyEnumeratedValue, PropertyListValue, PropertyBoundedValue, PropertyTableValue,
    ComplexProperty, MaterialProperties, ProfileProperties,
    Count
};
// Entry k names the type of enum value k. The two lists must be changed together and keep the same
// order, otherwise tests compare against the wrong type or the lookup reads past the end.
constexpr std::string_view kKnownNames[] = {
    "IfcTypeObject", "IfcMaterial", "IfcMaterialDefinition", "IfcProfileDef", "IfcRelDefinesByProperties",
    "IfcRelDefinesByType", "IfcPropertySet", "IfcPreDefinedPropertySet", "IfcElementQuantity",
    "IfcPhysicalSimpleQuantity", "IfcPhysicalComplexQuantity", "IfcExtendedMaterialProperties",
    "IfcPropertySingleValue", "IfcPropertyEnumeratedValue", "IfcPropertyListValue", "IfcPropertyBoundedValue",
    "IfcPropertyTableValue", "IfcComplexProperty", "IfcMaterialProperties", "IfcProfileProperties"};
using KnownTypes = std::array<const schema::Entity*, static_cast<std::size_t>(Known::Count)>;

const KnownTypes& known_types(const schema::Schema& s) {
    // One row per SchemaId, indexed by the id's numeric value, which must therefore lie in 0 to 2.
    // call_once fills all rows on first use and makes other threads wait until they are complete;
    // after that the tables are just read.
    static KnownTypes tables[3];
    static std::once_flag once;
    std::call_once(once, [] {
        for (schema::SchemaId id : {schema::SchemaId::Ifc2x3, schema::SchemaId::Ifc4, schema::SchemaId::Ifc4x3})
            for (std::size_t k = 0; k < tables[0].size(); ++k)
                tables[static_cast<std::size_t>(id)][k] = schema::Schema::get(id).entity(kKnownNames[k]);
    });
    return tables[static_cast<std::size_t>(s.id())];
}

// Reads entities of one model by their schema declarations.
class SchemaReader {
public:
    explicit SchemaReader(const SharedIndex& index)
        : index_(index), schema_(index->schema()), known_(known_types(index->schema())) {}

    const schema::Entity* declared(Known type) const { return known_[static_cast<std::size_t>(type)]; }
    Record record(const DecodedEntity& e) const { return Record(e, index_->declaration(e.ifc_type())); }
    std::optional<Record> fetch(EntityId id) const { return index_->record(id); }

    // Whether the record is of exactly that type (not a subtype).
    bool is(const Record& e, Known type) const { return e.declaration() && e.declaration() == declared(type); }
    // Accepts subtypes, unlike is(). A record without a declaration, or a type with a null entry
    // in the table, matches nothing.
    bool is_a(const Record& e, Known type) const {
        const schema::Entity* other = declared(type);
        return e.declaration() && other && e.declaration()->is_a(*other);
    }

    const AttributeValue* attribute(const Record& e, std::string_view name) const {
        if (!e.declaration()) return nullptr;
        auto position = e.declaration()->attribute_index(name);
        return position ? e.attribute(*position) : nullptr;
    }
    std::optional<Record> referenced(const Record& e, std::string_view name) const {
        const AttributeValue* value = attribute(e, name);
        if (!value || value->kind() != ValueKind::EntityRef) return std::nullopt;
        return fetch(value->ref_payload());
    }
    // The entities a list attribute refers to, in list order.
    std::vector<Record> referenced_list(const Record& e, std::string_view name) const {
        std::vector<EntityId> ids;
        if (const AttributeValue* value = attribute(e, name)) collect(*value, ids);
        return fetch_all(ids);
    }
    // Sources of the inverse attribute of that name, ascending by id; empty when undeclared.
    std::vector<Record> inverse(const Record& e, std::string_view name) const {
        const schema::Inverse* inv = e.declaration() ? e.declaration()->inverse(name) : nullptr;
        if (!inv) return {};
        return fetch_all(index_->referencing(*inv->relating_entity, inv->relating_attribute, e.id()));
    }

    // The entities that relationships of this type (subtypes included) relate to the element
    // through their attribute `relating`: the element's type, its property set definitions.
    std::vector<Record> related(Known relationship, std::string_view relating, const Record& element) const {
        // Both attributes are looked up by name to get their positions in the relationship type;
        // if the schema lacks the type or either attribute, the result is empty.
        const schema::Entity* rel = declared(relationship);
        auto objects = rel ? rel->attribute_index("RelatedObjects") : std::nullopt;
        auto other = rel ? rel->attribute_index(relating) : std::nullopt;
        if (!objects || !other) return {};
        return fetch_all(index_->related_through(*rel, static_cast<uint32_t>(*objects), static_cast<uint32_t>(*other), element.id()));
    }
    std::vector<Record> fetch_all(const std::vector<EntityId>& ids) const { return index_->records(ids); }

    py::object value(const AttributeValue* v) const { return v ? plain_value(*v, index_) : py::none(); }
    // get_info() of a record: rare (bounded, table and complex values), so decoded again as an entity.
    py::dict info(const Record& e) const {
        auto entity = index_->fetch(e.id());
        return entity ? entity_info(Entity{std::move(entity), index_}) : py::dict();
    }
    const SharedIndex& index() const { return index_; }
    const schema::Schema& schema() const { return schema_; }

private:
    // References in a value: a reference, a list of them, or a typed value wrapping a list
    // (IfcPropertySetDefinitionSet).
    void collect(const AttributeValue& value, std::vector<EntityId>& out) const {
        if (value.kind() == ValueKind::EntityRef) {
            out.push_back(value.ref_payload());
        } else if (value.kind() == ValueKind::List) {
            // Items that are not references are skipped, as are lists inside a list: (#5, $, #7)
            // gives 5 and 7. A typed value recurses because its payload holds the wrapped list as
            // an item.
            for (const AttributeValue& item : value.items_payload())
                if (item.kind() == ValueKind::EntityRef) out.push_back(item.ref_payload());
        } else if (value.kind() == ValueKind::TypedValue) {
            for (const AttributeValue& item : value.items_payload()) collect(item, out);
        }
    }

    const SharedIndex& index_;
    const schema::Schema& schema_;
    const KnownTypes& known_;
};

py::object list_or_none(const SchemaReader& reader, const AttributeValue* value) {
    if (!value || value->kind() != ValueKind::List || value->items_payload().empty()) return py::none();
    py::list out;
    for (const AttributeValue& item : value->items_payload()) out.append(reader.value(&item));
    return out;
}

// get_info() without the keys whose value is None and without Name, as complex properties show.
py::dict complex_info(const SchemaReader& reader, const Record& e, const char* members) {
    py::dict info = reader.info(e);
    py::dict out;
    // members names the attribute that holds the nested members; it is dropped here because the
    // caller adds them, expanded, under "properties".
    for (auto item : info)
        if (!item.second.is_none() && py::str(item.first).cast<std::string>() != "Name" &&
            py::str(item.first).cast<std::string>() != members)
            out[item.first] = item.second;
    return out;
}

// The complex properties and quantities being expanded, outermost first. A member already on
// the path (one that contains itself, directly or not) or past kMaxNesting levels is left out,
// so that no file can make the expansion endless.
using NestingPath = std::vector<EntityId>;
constexpr std::size_t kMaxNesting = 64;

// path holds the ancestors alone, so a member reached twice by different branches is expanded both
// times. If A holds B and B holds A, the path is [A, B] when A comes up again, and A is left out.
// With 64 ids on the path, a further level is left out too.
bool may_expand(const NestingPath& path, EntityId id) {
    return path.size() < kMaxNesting && std::find(path.begin(), path.end(), id) == path.end();
}

py::dict properties(const SchemaReader& reader, const std::vector<Record>& props, NestingPath& path);

py::dict quantities(const SchemaReader& reader, const std::vector<Record>& quants, NestingPath& path) {
    py::dict out;
    for (const Record& q : quants) {
        py::object name = reader.value(q.attribute(0));
        if (reader.is_a(q, Known::PhysicalSimpleQuantity)) {
            // Attributes 0 to 2 are Name, Description and Unit; the measured value comes fourth in
            // the simple quantity types, whatever its name (LengthValue, AreaValue, ...).
            out[name] = reader.value(q.attribute(3));
        } else if (reader.is_a(q, Known::PhysicalComplexQuantity) && may_expand(path, q.id())) {
            py::dict data = complex_info(reader, q, "HasQuantities");
            path.push_back(q.id());
            data["properties"] = quantities(reader, reader.referenced_list(q, "HasQuantities"), path);
            path.pop_back();
            out[name] = data;
        }
    }
    return out;
}

// Types are compared exactly, and a kind without a branch here adds no key. A repeated name
// overwrites the earlier entry.
py::dict properties(const SchemaReader& reader, const std::vector<Record>& props, NestingPath& path) {
    py::dict out;
    for (const Record& p : props) {
        if (!p.declaration()) continue;
        py::object name = reader.value(p.attribute(0));
        if (reader.is(p, Known::PropertySingleValue)) {
            // Attribute 2 is NominalValue, after the name and a description; enumerated and list
            // properties keep their values at the same position.
            out[name] = reader.value(p.attribute(2));
        } else if (reader.is(p, Known::PropertyEnumeratedValue) || reader.is(p, Known::PropertyListValue)) {
            out[name] = list_or_none(reader, p.attribute(2));
        } else if (reader.is(p, Known::PropertyBoundedValue)) {
            py::dict data = reader.info(p);
            // The key is tested first because deleting a missing one would leave a KeyError set in
            // the interpreter.
            if (data.contains("Unit")) PyDict_DelItemString(data.ptr(), "Unit");
            out[name] = data;
        } else if (reader.is(p, Known::PropertyTableValue)) {
            out[name] = reader.info(p);
        } else if (reader.is(p, Known::ComplexProperty) && may_expand(path, p.id())) {
            py::dict data = complex_info(reader, p, "HasProperties");
            path.push_back(p.id());
            data["properties"] = properties(reader, reader.referenced_list(p, "HasProperties"), path);
            path.pop_back();
            out[name] = data;
        }
    }
    return out;
}

// The properties of one property set definition, "id" last.
py::dict definition_properties(const SchemaReader& reader, const Record& definition) {
    const schema::Entity* declaration = definition.declaration();
    py::dict props;
    NestingPath path;
    if (reader.is(definition, Known::ElementQuantity)) {
        props = quantities(reader, reader.referenced_list(definition, "Quantities"), path);
    } else if (reader.is(definition, Known::PropertySet)) {
        props = properties(reader, reader.referenced_list(definition, "HasProperties"), path);
    } else if (reader.is(definition, Known::MaterialProperties) || reader.is(definition, Known::ProfileProperties)) {
        props = properties(reader, reader.referenced_list(definition, "Properties"), path);
    } else if (reader.is(definition, Known::ExtendedMaterialProperties)) {
        props = properties(reader, reader.referenced_list(definition, "ExtendedProperties"), path);
    } else if (declaration) {
        // Predefined property sets (door linings, window panels, ...): their own attributes.
        const auto& attributes = declaration->attributes();
        // The first four attributes are those of IfcRoot (GlobalId, OwnerHistory, Name,
        // Description), so a set's own start at 4. Null values are left out, so a reader of the
        // result must expect missing keys.
        for (std::size_t i = 4; i < attributes.size(); ++i) {
            const AttributeValue* v = definition.attribute(i);
            if (!v || v->is_null()) continue;
            py::object value = schema_value(*v, attributes[i].kind, reader.index());
            if (!value.is_none()) props[to_py_str(attributes[i].name)] = value;
        }
    }
    // Written after the members, so the definition's own number replaces a member that happens to
    // be called id.
    props["id"] = py::int_(definition.id().value);
    return props;
}

// Collects the definitions of one element under their names. Call collect first and take once at
// the end, as take moves the result out. The reader and the options are held by reference and must
// outlive the collector.
class PsetCollector {
public:
    PsetCollector(const SchemaReader& reader, const PsetOptions& options) : reader_(reader), options_(options) {}

    void add(const Record& definition, bool filter) {
        // filter is false for material and profile definitions, so psets_only does not drop them,
        // although they are neither property sets nor predefined ones. The qtos_only test below
        // applies in both cases.
        if (filter && options_.psets_only && !reader_.is_a(definition, Known::PropertySet) &&
            !reader_.is_a(definition, Known::PreDefinedPropertySet))
            return;
        if (options_.qtos_only && !reader_.is_a(definition, Known::ElementQuantity)) return;
        py::object name = reader_.value(reader_.attribute(definition, "Name"));
        py::dict props = definition_properties(reader_, definition);
        PyObject* existing = PyDict_GetItemWithError(result_.ptr(), name.ptr());
        if (!existing && PyErr_Occurred()) throw py::error_already_set();
        if (existing) {
            // Merges into the set already there, and the later definition wins: {Width: 1, Height:
            // 2, id: 10} updated with {Width: 3, id: 20} becomes {Width: 3, Height: 2, id: 20}.
            if (PyDict_Update(existing, props.ptr()) != 0) throw py::error_already_set();
        } else {
            result_[name] = props;
        }
    }

    void collect(const Record& element, bool inherit) {
        if (reader_.is_a(element, Known::TypeObject)) {
            for (const Record& definition : reader_.referenced_list(element, "HasPropertySets")) add(definition, true);
            return;
        }
        bool ifc2x3 = reader_.schema().id() == schema::SchemaId::Ifc2x3;
        if ((ifc2x3 && reader_.is_a(element, Known::Material)) || reader_.is_a(element, Known::MaterialDefinition) ||
            reader_.is_a(element, Known::ProfileDef)) {
            if (options_.qtos_only) return;
            for (const Record& definition : material_definitions(element, ifc2x3)) add(definition, false);
            return;
        }
        // Stops at entities to which the schema gives no IsDefinedBy inverse, as they have no
        // property relationships to follow.
        if (!element.declaration() || !element.declaration()->inverse("IsDefinedBy")) return;
        // The type's sets go in before the element's own, so that the merge in add lets the
        // element's values override them. The first type found is used and further ones are
        // ignored.
        if (inherit)
            for (const Record& type : reader_.related(Known::RelDefinesByType, "RelatingType", element)) {
                collect(type, false);
                break;
            }
        for (const Record& definition :
             reader_.related(Known::RelDefinesByProperties, "RelatingPropertyDefinition", element))
            add(definition, true);
    }

    py::dict take() { return std::move(result_); }

private:
    std::vector<Record> material_definitions(const Record& element, bool ifc2x3) const {
        if (!ifc2x3) return reader_.inverse(element, "HasProperties");
        // IFC2X3 materials have no HasProperties inverse, so the extended property records are
        // found through their own Material attribute. Profiles give an empty list in that schema.
        const schema::Entity* extended = reader_.declared(Known::ExtendedMaterialProperties);
        if (!extended || !reader_.is_a(element, Known::Material)) return {};
        auto position = extended->attribute_index("Material");
        if (!position) return {};
        return reader_.fetch_all(reader_.index()->referencing(*extended, static_cast<uint32_t>(*position), element.id()));
    }

    const SchemaReader& reader_;
    const PsetOptions& options_;
    py::dict result_;
};

// IFCX: the node's attributes grouped by the text before their last "::", typed.
py::dict ifcx_psets(const SharedIndex& index, const DecodedEntity& element, const PsetOptions& options) {
    py::dict out;
    const auto* node = index->ifcx()->node(element.id());
    if (!node || options.qtos_only) return out;
    index->ifcx()->node_table().for_each_attribute(*node, [&](const auto& key, const auto& value) {
        std::string_view name = key;
        if (name.starts_with("usd::") || name == "bsi::ifc::class" || name == "bsi::ifc::material") return;
        // Splits at the last separator: "a::b::c" becomes property c in set a::b, and "height",
        // without a separator, goes to the set Properties.
        auto cut = name.rfind("::");
        std::string set_name = cut == std::string_view::npos ? "Properties" : std::string(name.substr(0, cut));
        std::string_view property = cut == std::string_view::npos ? name : name.substr(cut + 2);
        py::str set_key = to_py_str(set_name);
        if (!out.contains(set_key)) out[set_key] = py::dict();
        // This is another reference to the dict stored in out, not a copy, so the assignment below
        // lands in the result.
        py::dict set = out[set_key];
        set[to_py_str(property)] = json_value(value);
    });
    for (auto item : out) item.second[py::str("id")] = py::int_(element.id().value);  // last, as in every set
    return out;
}

}  // namespace

py::dict get_psets(const SharedIndex& index, const DecodedEntity& element, const PsetOptions& options) {
    if (index->ifcx()) return ifcx_psets(index, element, options);
    SchemaReader reader(index);
    PsetCollector collector(reader, options);
    collector.collect(reader.record(element), options.should_inherit);
    return collector.take();
}

// Climbs from part to whole until an entity with a direct container is found. Take a window that
// fills an opening in a wall: step 0 finds no container for the window and moves to the wall, and
// step 1 returns the structure that contains the wall. With no parent left, or after 64 steps, the
// result is None.
py::object spatial_container(const Entity& element) {
    const SharedIndex& index = element.index;
    if (index->ifcx()) {
        auto storey = index->model().spatial().containing_storey(element.entity->id());
        return storey ? entity_or_none(index, *storey) : py::none();
    }
    SchemaReader reader(index);
    std::optional<Record> current = reader.record(*element.entity);
    // A part's container is its whole's; a bounded walk, as a broken file may loop.
    for (int step = 0; current && step < 64; ++step) {
        for (const Record& rel : reader.inverse(*current, "ContainedInStructure"))
            if (auto structure = reader.referenced(rel, "RelatingStructure")) return entity_or_none(index, structure->id());
        // Parents are tried in a fixed order: the whole it is part of, then the element whose
        // opening it fills, then the host it is nested in. An inverse that the schema does not
        // declare gives an empty list, so no schema test is needed.
        std::optional<Record> parent;
        for (const Record& rel : reader.inverse(*current, "Decomposes"))
            if ((parent = reader.referenced(rel, "RelatingObject"))) break;
        if (!parent)
            for (const Record& rel : reader.inverse(*current, "FillsVoids"))
                if (auto opening = reader.referenced(rel, "RelatingOpeningElement"))
                    for (const Record& voids : reader.inverse(*opening, "VoidsElements"))
                        if ((parent = reader.referenced(voids, "RelatingBuildingElement"))) break;
        if (!parent)
            for (const Record& rel : reader.inverse(*current, "Nests"))
                if ((parent = reader.referenced(rel, "RelatingObject"))) break;
        current = std::move(parent);
    }
    return py::none();
}

}  // namespace ostrel_py
