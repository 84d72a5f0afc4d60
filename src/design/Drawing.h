// Small drawing steps the design system's views share: rounded fills, inside
// borders (plain or gradient), soft shadows and gradients, on a GtkSnapshot.
// Sizes are in points; "radius" is a corner radius clamped to the shape.
#pragma once

#include "design/Color.h"
#include "design/Gradient.h"

#include <gtk/gtk.h>

namespace vantrel::drawing {

GdkRGBA rgba(const Color& color);
graphene_rect_t rect(double x, double y, double width, double height);
GskRoundedRect roundedRect(const graphene_rect_t& bounds, double radius);

// The widget's foreground colour: the "primary" colour of its scheme.
Color foreground(GtkWidget* widget);

void fillRounded(GtkSnapshot* snapshot, const graphene_rect_t& bounds, double radius, const Color& color);
void fillRoundedGradient(GtkSnapshot* snapshot, const graphene_rect_t& bounds, double radius, const LinearGradient& gradient);
// A stroke of `width` drawn inside the rounded shape.
void strokeInside(GtkSnapshot* snapshot, const graphene_rect_t& bounds, double radius, double width, const Color& color);
void strokeInsideGradient(GtkSnapshot* snapshot, const graphene_rect_t& bounds, double radius, double width, const LinearGradient& gradient);
// A shadow cast by the rounded shape. `blurRadius` is the shadow's radius
// (the standard deviation of its blur); `offsetY` moves it down.
void shadow(GtkSnapshot* snapshot, const graphene_rect_t& bounds, double cornerRadius, const Color& color, double blurRadius, double offsetX,
    double offsetY);

void linearGradient(GtkSnapshot* snapshot, const graphene_rect_t& bounds, const LinearGradient& gradient);
// A radial gradient centred at a point of `bounds`, from radius 0 to
// `endRadius` points.
void radialGradient(GtkSnapshot* snapshot, const graphene_rect_t& bounds, UnitPoint center, double endRadius, const Color& from,
    const Color& to);

}
