/*
 * Turns STEP text into a model that joins a resolver, a property reader and a spatial query behind
 * one interface. The parser holds only its two option flags and its methods are const, so one
 * parser can read several texts in turn. The resulting model shares ownership of its three parts
 * and hands them out by reference.
 */
#pragma once
// The STEP parse pipeline: index, type index, resolver, units, properties, spatial, header.

#include <functional>
#include <memory>
#include <string_view>

#include "ostrel/model/traits.hpp"
#include "ostrel/parser/properties.hpp"
#include "ostrel/parser/resolver.hpp"
#include "ostrel/parser/shared_text.hpp"
#include "ostrel/parser/spatial.hpp"

namespace ostrel_parser {

class ParsedModel final : public ostrel_model::IfcModel {
public:
    // None of the three pointers may be null, because the accessors dereference them without a
    // check.
    ParsedModel(std::shared_ptr<const ResolverImpl> resolver, std::shared_ptr<const PropertyReaderImpl> properties,
                std::shared_ptr<const SpatialQueryImpl> spatial, double unit_scale, ostrel_model::ModelMetadata metadata)
        : resolver_(std::move(resolver)), properties_(std::move(properties)), spatial_(std::move(spatial)),
          unit_scale_(unit_scale), metadata_(std::move(metadata)) {}

    // The reference does not extend any lifetime: keep the model while using it.
    const ostrel_model::EntityResolver& resolver() const override { return *resolver_; }
    const ostrel_model::PropertyReader& properties() const override { return *properties_; }
    const ostrel_model::SpatialQuery& spatial() const override { return *spatial_; }
    double unit_scale() const override { return unit_scale_; }
    const ostrel_model::ModelMetadata& metadata() const override { return metadata_; }

private:
    std::shared_ptr<const ResolverImpl> resolver_;
    std::shared_ptr<const PropertyReaderImpl> properties_;
    std::shared_ptr<const SpatialQueryImpl> spatial_;
    double unit_scale_;
    ostrel_model::ModelMetadata metadata_;
};

// Called with (phase text, percent 0..100).
using ProgressObserver = std::function<void(std::string_view, float)>;

class StepParser final : public ostrel_model::IfcParser {
public:
    // StepParser(false) clears only spatial_tree and leaves properties true; turning off
    // properties alone takes StepParser(true, false).
    StepParser(bool spatial_tree = true, bool properties = true) : spatial_tree_(spatial_tree), properties_(properties) {}
    ostrel_model::Result<ostrel_model::SharedModel, ostrel_model::ParseError> parse(std::string_view content) const override;

    // The pipeline itself; never fails for STEP text. The first form copies the text once.
    std::shared_ptr<const ParsedModel> run(std::string_view content, const ProgressObserver* observer = nullptr) const;
    // Takes the text with its owner, so the bytes are not copied; with a null owner the caller
    // must keep them alive.
    std::shared_ptr<const ParsedModel> run(SharedText content, const ProgressObserver* observer = nullptr) const;

private:
    bool spatial_tree_;
    bool properties_;
};

}  // namespace ostrel_parser
