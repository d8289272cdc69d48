// The collision half of the installed libbox2d: maths, shapes, collide functions, distance, time of
// impact, the dynamic tree and the block allocator. kb2 includes the stock library only through
// this header; the world, body, fixture, contact and joint headers are never included (the
// CMake check beside it fails the build on them): those types are kb2's own.
#pragma once
#include <box2d/b2_block_allocator.h>
#include <box2d/b2_chain_shape.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_distance.h>
#include <box2d/b2_dynamic_tree.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_math.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_shape.h>
#include <box2d/b2_time_of_impact.h>
#include <box2d/b2_time_step.h>
