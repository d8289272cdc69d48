namespace KestuEngine.UI
{
    // The texts of the UI system's own errors, warnings and exceptions, in one place.
    internal static class UITexts
    {
        internal const string DoubleRelease = "The pooled element is released twice: it is already the last one given back.";
        internal const string InsertNotSupported = "An indexed set does not keep its order, so it cannot insert at an index.";
        internal const string EnumerationNotSupported = "An indexed set is read by index; it has no enumerator.";
        internal const string TweenResetNotSupported = "A running tween cannot be reset.";
        internal const string TweenWithoutHost = "The tween has no host behaviour to run on: Init the runner with one first.";
        internal const string NullResultList = "The list for the event handlers is null.";
        internal const string NullResultListParameter = "results";
        // Formatted with the handler interface's name and the class of the component found.
        internal const string HandlerTypeMismatch = "An event handler of type {0} was expected, a {1} was found.";
        // Formatted with the event data's class and the class the event needs.
        internal const string InvalidEventData = "The event was given data of type {0}; it needs {1}.";
        // Formatted with the name of the object that was to be selected.
        internal const string NestedSelection = "{0} cannot be selected while another selection is being made.";
        internal const string NoObject = "null";

        // The text forms of the event system, the raycasters, their hits and the pointers.
        internal const string SelectedObjectLabel = "Selected: ";
        internal const string NoInputModule = "No input module is active.";
        // Formatted with the game object, the camera and the two priorities.
        internal const string RaycasterText = "Name: {0}\nCamera: {1}\nSort order priority: {2}\nRender order priority: {3}";
        internal const string HitObjectLabel = "Object: ";
        internal const string HitRaycasterLabel = "Raycaster: ";
        internal const string HitDistanceLabel = "Distance: ";
        internal const string HitIndexLabel = "Index: ";
        internal const string HitDepthLabel = "Depth: ";
        internal const string HitWorldNormalLabel = "World normal: ";
        internal const string HitWorldPositionLabel = "World position: ";
        internal const string HitScreenPositionLabel = "Screen position: ";
        internal const string HitSortOrderPriorityLabel = "Sort order priority: ";
        internal const string HitRenderOrderPriorityLabel = "Render order priority: ";
        internal const string HitSortingLayerLabel = "Sorting layer: ";
        internal const string HitSortingOrderLabel = "Sorting order: ";
        internal const string PointerPositionLabel = "Position: ";
        internal const string PointerDeltaLabel = "Delta: ";
        internal const string PointerClickEligibleLabel = "Click eligible: ";
        internal const string PointerEnterLabel = "Entered: ";
        internal const string PointerPressLabel = "Pressed: ";
        internal const string PointerLastPressLabel = "Last pressed: ";
        internal const string PointerDragLabel = "Dragged: ";
        internal const string PointerDragThresholdLabel = "Drag threshold: ";
        internal const string PointerCurrentRaycastLabel = "Current hit:";
        internal const string PointerPressRaycastLabel = "Press hit:";
        internal const string PointerModuleLabel = "Input module: ";
        internal const string PointerEntryLabel = "Pointer: ";
        internal const string EmulatedTouchLine = "Input module: touches from the mouse";
        internal const string RealTouchLine = "Input module: touches";

        // The rebuild registry's refusals, formatted with the element.
        internal const string GraphicRegistrationDuringPass = "{0} cannot be queued for a graphic rebuild while the graphic pass runs; it is queued again by its next change.";
        internal const string UnregisterDuringPass = "{0} cannot leave the rebuild queue of the pass that is running now.";
        // Formatted with the graphic whose rebuild was forced from another graphic's mesh generation.
        internal const string NestedMeshGeneration = "{0} cannot rebuild its mesh while another graphic builds its own: it stays dirty.";
        internal const string SharedMeshName = "Shared UI Mesh";
        // Formatted with the image's object name.
        internal const string TooManyTiles = "Too many tiles for the image {0}: its mesh would pass 65000 vertices. The tiles are made larger to stay within it.";
        // Formatted with the texture's exception message.
        internal const string ImageUnreadableTexture = "The image's alpha hit test needs a readable texture: {0}";
        internal const string ButtonClickMarker = "Button.onClick";
        internal const string RaycastReentered = "A graphic raycast was started inside another one.";
        internal const string TooManyVertices = "A canvas mesh cannot have more than 65000 vertices.";
        // Formatted with the setting's name and the value refused.
        internal const string NonFiniteLayoutValue = "The layout setting {0} must be a finite number; {1} is ignored.";
        internal const string NullPadding = "A layout group's padding cannot be null; the padding is kept.";
        // Formatted with the value refused.
        internal const string AlignmentOutOfRange = "A layout group's child alignment must be 0 to 8; {0} is ignored.";

        // Masking. Formatted with the material's name and the property it lacks.
        internal const string StencilPropertyMissing = "Material {0} has no {1} property: it draws unmasked.";
        // Formatted with the stencil id, operation, comparison, write mask, read mask, colour mask, alpha clip and the base's name.
        internal const string StencilVariantName = "Stencil Id:{0}, Op:{1}, Comp:{2}, WriteMask:{3}, ReadMask:{4}, ColorMask:{5}, AlphaClip:{6} ({7})";
        // Formatted with the mask's game object.
        internal const string StencilTooDeep = "The mask on {0} lies below eight other masks: stencil masks nest at most eight deep, so it does not clip.";
        internal const string CullMarker = "Culled";

        // The scroll view.
        internal const string ScrollRectValueMarker = "ScrollRect.value";
        // Formatted with the scroll view and the name of what was set.
        internal const string ScrollRateNegative = "{0}: {1} must not be negative; the value is kept.";

        // Controls holding a value.
        internal const string ToggleValueMarker = "Toggle.value";
        internal const string SliderValueMarker = "Slider.value";
        internal const string ScrollbarValueMarker = "Scrollbar.value";
        // Formatted with the control and the name of what was set.
        internal const string ControlValueNotANumber = "{0}: {1} must be a number; the value is kept.";
        // The input field. Every assigned value loses the removed text; a one-line value loses
        // both line breaks too.
        internal const string InputFieldValueMarker = "InputField.value";
        internal const string InputFieldEditEndedMarker = "InputField.onEndEdit";
        internal const string InputFieldRemovedText = "\0";
        internal const string InputFieldLineFeed = "\n";
        internal const string InputFieldCarriageReturn = "\r";
        internal const string InputFieldSelectAllCommand = "SelectAll";
        internal const string InputFieldDecimalPoint = ".";
        internal const string InputFieldApostrophe = "'";
        // What an e-mail address may hold beside letters, digits, one at sign and single dots.
        internal const string InputFieldMailSpecialCharacters = "!#$%&'*+-/=?^_`{|}~";
        // Appended to the field's own name for its hidden caret object.
        internal const string InputFieldCaretSuffix = " Input Caret";
        // Formatted with the toggle and the group.
        internal const string ToggleNotInGroup = "Toggle {0} is not part of ToggleGroup {1}";

        // The dropdown.
        internal const string DropdownValueMarker = "Dropdown.value";
        internal const string DropdownListName = "Dropdown List";
        internal const string DropdownBlockerName = "Blocker";
        internal const string DropdownItemPrefix = "Item ";
        internal const string DropdownItemSeparator = ": ";
        internal const string DropdownNullOptions = "A dropdown's options cannot be null; the options are kept.";
        internal const string DropdownNoTemplate = "The dropdown has no template: it cannot open a list.";
        internal const string DropdownTemplateWithoutItem = "The dropdown template has no item: it needs a toggle below the template's own object.";
        internal const string DropdownItemParentNotRect = "The dropdown template's item is not placed in a rect transform.";
        internal const string DropdownItemTextOutsideItem = "The dropdown's item text must be the template's item or lie below it.";
        internal const string DropdownItemImageOutsideItem = "The dropdown's item image must be the template's item or lie below it.";
    }
}
