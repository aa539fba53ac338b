/*
 * Declares started(), which app/App.cpp defines by calling waybill's shipped().
 */
#pragma once
namespace vt::app {
int started();
}
