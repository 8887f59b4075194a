// What Velmora's desktop tests ask of GNOME Shell, on the session bus at /app/velmora/ShellTest
// (interface app.velmora.ShellTest, served by org.gnome.Shell):
//   Click(x, y, button, count)   count real clicks of a virtual pointer at x, y, as quick as a
//                                double click (button: 1 primary, 3 secondary)
//   Windows()             the window list as JSON: title, x, y, width, height, active
//   TrayItem(service)     where the AppIndicator item of a StatusNotifierItem service sits, as JSON
//   TrayMenuItem(service, label)   where the item of that label sits in the item's open menu, as JSON
//   Environment(name)     a variable of the shell's environment (DISPLAY, XAUTHORITY of its XWayland)
// On enable it leaves the overview and clears the banners, so the desktop is as after a login.
'use strict';

const { Clutter, Gio, GLib, Meta } = imports.gi;
const Main = imports.ui.main;

const Interface = `
<node>
  <interface name="app.velmora.ShellTest">
    <method name="Click">
      <arg type="d" direction="in" name="x"/>
      <arg type="d" direction="in" name="y"/>
      <arg type="u" direction="in" name="button"/>
      <arg type="u" direction="in" name="count"/>
    </method>
    <method name="Windows">
      <arg type="s" direction="out" name="windows"/>
    </method>
    <method name="TrayItem">
      <arg type="s" direction="in" name="service"/>
      <arg type="s" direction="out" name="geometry"/>
    </method>
    <method name="TrayMenuItem">
      <arg type="s" direction="in" name="service"/>
      <arg type="s" direction="in" name="label"/>
      <arg type="s" direction="out" name="geometry"/>
    </method>
    <method name="Environment">
      <arg type="s" direction="in" name="name"/>
      <arg type="s" direction="out" name="value"/>
    </method>
  </interface>
</node>`;

class ShellTest {
    constructor() {
        this._pointer = null;
    }

    Click(x, y, button, count) {
        if (!this._pointer) {
            const seat = Clutter.get_default_backend().get_default_seat();
            this._pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
        }
        const pointer = this._pointer;
        pointer.notify_absolute_motion(GLib.get_monotonic_time(), x, y);
        // As a hand clicks: the pointer rests a moment, the button stays down a moment, and the
        // clicks of a double click follow each other well within the double-click time.
        const click = left => {
            pointer.notify_button(GLib.get_monotonic_time(), button, Clutter.ButtonState.PRESSED);
            GLib.timeout_add(GLib.PRIORITY_DEFAULT, 50, () => {
                pointer.notify_button(GLib.get_monotonic_time(), button, Clutter.ButtonState.RELEASED);
                if (left > 1)
                    GLib.timeout_add(GLib.PRIORITY_DEFAULT, 80, () => click(left - 1));
                return GLib.SOURCE_REMOVE;
            });
            return GLib.SOURCE_REMOVE;
        };
        GLib.timeout_add(GLib.PRIORITY_DEFAULT, 150, () => click(Math.max(count, 1)));
    }

    Windows() {
        const windows = global.get_window_actors().map(actor => actor.meta_window)
            .filter(window => window.get_window_type() !== Meta.WindowType.DESKTOP)
            .map(window => {
                const rect = window.get_frame_rect();
                return {
                    title: window.get_title() || '', x: rect.x, y: rect.y,
                    width: rect.width, height: rect.height, active: window.has_focus(),
                };
            });
        return JSON.stringify(windows);
    }

    TrayItem(service) {
        const indicator = this._indicator(service);
        return indicator ? this._geometry(indicator) : '';
    }

    TrayMenuItem(service, label) {
        const indicator = this._indicator(service);
        if (!indicator || !indicator.menu.isOpen)
            return '';
        const item = indicator.menu._getMenuItems().find(i => i.label && i.label.text === label);
        return item ? this._geometry(item) : '';
    }

    _indicator(service) {
        for (const [role, indicator] of Object.entries(Main.panel.statusArea)) {
            if (indicator && role.startsWith('appindicator-') && role.includes(service))
                return indicator;
        }
        return null;
    }

    _geometry(actor) {
        const [x, y] = actor.get_transformed_position();
        const [width, height] = actor.get_transformed_size();
        return JSON.stringify({x: Math.round(x), y: Math.round(y), width: Math.round(width), height: Math.round(height)});
    }

    Environment(name) {
        return GLib.getenv(name) || '';
    }
}

class Extension {
    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(Interface, new ShellTest());
        this._object.export(Gio.DBus.session, '/app/velmora/ShellTest');
        const settle = () => {
            Main.overview.hide();
            for (const source of Main.messageTray.getSources())
                source.destroy();
        };
        // The banner for a session of root comes a moment after the start.
        const settleSoon = () => {
            settle();
            this._timeout = GLib.timeout_add(GLib.PRIORITY_DEFAULT, 1000, () => {
                this._timeout = 0;
                settle();
                return GLib.SOURCE_REMOVE;
            });
        };
        if (Main.layoutManager._startingUp)
            this._startup = Main.layoutManager.connect('startup-complete', settleSoon);
        else
            settleSoon();
    }

    disable() {
        if (this._startup)
            Main.layoutManager.disconnect(this._startup);
        if (this._timeout)
            GLib.source_remove(this._timeout);
        this._object.unexport();
        this._object = null;
    }
}

function init() {
    return new Extension();
}
