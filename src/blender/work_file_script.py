# Makes a new Blender Work File from the factory startup scene. Every value
# arrives through the environment, so no text of the request is ever Python
# source: VARNEO_WORK_FILE is the Work File's path, which names the scene,
# VARNEO_WORK_FILE_SAVE the path to save to (beside it, moved in by the
# program), VARNEO_WORKFILE_TEMPLATE the normalised scene template as JSON.
import json
import os

import bpy

work_file = os.environ["VARNEO_WORK_FILE"]
save_path = os.environ["VARNEO_WORK_FILE_SAVE"]
template = json.loads(os.environ["VARNEO_WORKFILE_TEMPLATE"])

bpy.ops.object.select_all(action="SELECT")
bpy.ops.object.delete(use_global=False)

scene = bpy.context.scene
master = scene.collection
for child in list(master.children):
    try:
        master.children.unlink(child)
    except RuntimeError:
        pass
    if child.users == 0:
        try:
            bpy.data.collections.remove(child)
        except (ReferenceError, RuntimeError):
            pass

for name in template["collections"]:
    master.children.link(bpy.data.collections.new(name))

scene.name = os.path.splitext(os.path.basename(work_file))[0]

render = scene.render
render.resolution_x = int(template["resolutionX"])
render.resolution_y = int(template["resolutionY"])
render.resolution_percentage = int(template["resolutionPercentage"])
render.fps = int(template["fps"])
render.fps_base = 1.0
scene.frame_start = int(template["frameStart"])
scene.frame_end = int(template["frameEnd"])

scene.unit_settings.system = template["unitSystem"]
scene.unit_settings.scale_length = float(template["unitScale"])

# A Blender that does not know the engine or the view transform keeps its own.
try:
    render.engine = template["renderEngine"]
except TypeError:
    pass
try:
    scene.view_settings.view_transform = template["viewTransform"]
except TypeError:
    pass

scene["varneo_template_version"] = 1
scene["varneo_file_role"] = "WORK"
scene["varneo_template_resolution"] = "%dx%d" % (int(template["resolutionX"]), int(template["resolutionY"]))
scene["varneo_template_fps"] = int(template["fps"])

bpy.ops.wm.save_as_mainfile(filepath=save_path)
