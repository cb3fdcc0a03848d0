#pragma once

#include <cmath>

namespace platform {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Rectangle {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double left() const { return x; }
    double top() const { return y; }
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool contains(double px, double py) const
    {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    bool contains(Point p) const { return contains(p.x, p.y); }
    /// The overlap of both rectangles; empty (zero size) when they do not meet.
    Rectangle intersection(const Rectangle& other) const
    {
        double l = std::fmax(x, other.x), t = std::fmax(y, other.y);
        double r = std::fmin(right(), other.right()), b = std::fmin(bottom(), other.bottom());
        if (r <= l || b <= t) return { l, t, 0, 0 };
        return { l, t, r - l, b - t };
    }
    bool operator==(const Rectangle&) const = default;
};

/// A 2D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Matrix identity() { return {}; }
    static Matrix translation(double dx, double dy) { return { 1, 0, 0, 1, dx, dy }; }
    static Matrix scaling(double sx, double sy) { return { sx, 0, 0, sy, 0, 0 }; }
    /// Clockwise on screen (y points down) for positive angles, in radians.
    static Matrix rotation(double radians)
    {
        double cs = std::cos(radians), sn = std::sin(radians);
        return { cs, sn, -sn, cs, 0, 0 };
    }

    Point transformPoint(Point p) const { return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty }; }
    /// This transform followed by `then`.
    Matrix concat(const Matrix& then) const
    {
        return { a * then.a + b * then.c, a * then.b + b * then.d, c * then.a + d * then.c,
            c * then.b + d * then.d, tx * then.a + ty * then.c + then.tx,
            tx * then.b + ty * then.d + then.ty };
    }
    Matrix& translate(double dx, double dy) { return *this = concat(translation(dx, dy)); }
    Matrix& scale(double sx, double sy) { return *this = concat(scaling(sx, sy)); }
    Matrix& rotate(double radians) { return *this = concat(rotation(radians)); }
    double determinant() const { return a * d - b * c; }
    /// The inverse; a singular matrix inverts to one that maps everything to the origin.
    Matrix inverted() const
    {
        double det = determinant();
        if (det == 0) return { 0, 0, 0, 0, 0, 0 };
        return { d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det };
    }
    bool operator==(const Matrix&) const = default;
};

}
