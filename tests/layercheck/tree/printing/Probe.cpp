// The probes of tests/layercheck are written here.
